// End to end: the connection wizard makes a new PostgreSQL company database under the name typed on
// the main page, says who its administrator is, and that administrator makes the first hotel, a second
// one through hotel number 0, and logs in to the first. Run by CTest (browser_wizard, under tools/with_postgres.sh) or by hand:
// VW_SERVER=build/.../src/VireltanWeb tools/with_postgres.sh node tests/browser/wizard.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, openBrowser, settled, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();
if (!process.env.PGHOST) {
  console.log('skipped: no PostgreSQL server (PGHOST is not set; tools/with_postgres.sh starts one where PostgreSQL is installed)');
  process.exit(77);
}

// The maintenance code, as the administrator set it on the server (the shipped one opens nothing).
const maintenanceCode = 'Site-C0de-4417';
const serverName = process.env.PGPORT ? `${process.env.PGHOST}:${process.env.PGPORT}` : process.env.PGHOST;
const database = `vw_wizard_${process.pid}`;
const typedName = 'Grand Hotel';
const adminPassword = 'Wiz-Admin-71';

function dropDatabase() {
  spawnSync('psql', ['-d', 'postgres', '-c', `DROP DATABASE IF EXISTS "${database}"`], { stdio: 'ignore' });
}

test('wizard: a new PostgreSQL database and a login as its administrator', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-wizard-', [], { maintenanceCode });
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const wizard = page.locator('[data-form="TSelectNewConnectionForm"]');
    const inWizard = name => wizard.locator(`[data-name="${name}"]`);
    const fill = (scope, name, text) => scope.locator(`[data-name="${name}"]`).locator('input').fill(text);
    const messageBox = page.locator('[data-form="MessageBox"]');

    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TMainForm"]').waitFor();
    await fill(page, 'xDatabaseName', typedName);
    await named('btnLogin').click();

    // Page 1: the maintenance code, the server engine, the first administrator's password.
    await wizard.waitFor();
    await fill(wizard, 'xAdninPassw', maintenanceCode);
    await inWizard('rgEngine').locator('input[type=radio]').nth(0).check();
    await fill(wizard, 'Password1', adminPassword);
    await fill(wizard, 'Password2', adminPassword);
    await inWizard('btnNext').click();

    // Page 2: the server and a login of its own.
    await inWizard('Page_2').waitFor({ state: 'visible' });
    await inWizard('lblTitle').filter({ hasText: 'PostgreSQL' }).waitFor();
    await fill(wizard, 'CbSqlServersList', serverName);
    await inWizard('rgAuth').locator('input[type=radio]').nth(1).check();
    await fill(wizard, 'eUserName', process.env.PGUSER || '');
    await inWizard('btnNext').click();

    // Page 3: a new database; the typed name cannot name one on the server, so it is asked for.
    await inWizard('Page_3').waitFor({ state: 'visible' });
    assert.equal(await inWizard('xNewDBName').locator('input').inputValue(), 'VireltanDB');
    await fill(wizard, 'xNewDBName', database);
    await page.screenshot({ path: path.join(outDir, 'wizard-new-database.png') });
    await inWizard('btnFinish').click();

    // The administrator is named before anything covers the message.
    const statement = messageBox.filter({ hasText: `The database ${database} is ready.` });
    await statement.waitFor({ timeout: 60000 });
    assert.match(await statement.textContent(), /the user "Admin" with the password typed on the first page/);
    await page.screenshot({ path: path.join(outDir, 'wizard-administrator.png') });
    await statement.locator('button').first().click();
    await wizard.waitFor({ state: 'detached' });

    // The data source keeps the typed name and names the database it lives in.
    const ini = readFileSync(path.join(start, 'files', 'Database.ini'), 'utf8');
    assert.match(ini, new RegExp(`\\[${typedName}\\][^[]*Database=${database}`));
    assert.equal(await named('xDatabaseName').locator('input').inputValue(), typedName);

    // The first hotel takes the database's administrator, over the login dialog.
    // What the editor shows is read once its opening is answered to its end.
    const hotels = page.locator('[data-form="THotelList"]');
    await hotels.waitFor();
    await settled(page);
    assert.equal(await hotels.locator('[data-name="UserName"] input').inputValue(), 'Admin');
    assert.equal(await hotels.locator('[data-name="Password1"]').isVisible(), false);
    await fill(hotels, 'xHotelName', 'Grand');
    await fill(hotels, 'xHotelPass', 'hotel-pw');
    await hotels.locator('[data-name="btnSave"]').click();
    await hotels.waitFor({ state: 'detached' });

    // Another hotel: hotel number 0 with the database administrator's account opens the editor on the
    // next number, where the new hotel's own administrator is named.
    const dialog = page.locator('[data-form="TSecLogin"]');
    await dialog.waitFor();
    await fill(dialog, 'xHotelNo', '0');
    await fill(dialog, 'XUserName', 'Admin');
    await fill(dialog, 'XPassword', adminPassword);
    await settled(page, () => dialog.locator('[data-name="btnOk"]').click());
    await hotels.waitFor();
    assert.equal(await hotels.locator('[data-name="xHotelId"] input').inputValue(), '2');
    assert.equal(await hotels.locator('[data-name="Password1"]').isVisible(), true);
    await fill(hotels, 'xHotelName', 'Annex');
    await fill(hotels, 'xHotelPass', 'annex-pw');
    await fill(hotels, 'UserName', 'Keeper');
    await fill(hotels, 'Password1', 'Annex-Admin-5');
    await fill(hotels, 'Password2', 'Annex-Admin-5');
    await page.screenshot({ path: path.join(outDir, 'wizard-second-hotel.png') });
    await hotels.locator('[data-name="btnSave"]').click();
    await hotels.waitFor({ state: 'detached' });
    const rows = spawnSync('psql', ['-d', database, '-tAc',
      `SELECT (SELECT Hotel_name FROM Hotels WHERE Hotel_id = 2) || '/' || (SELECT COUNT(*) FROM secUsers WHERE Hotel_id = 2) || '/' || (SELECT COUNT(*) FROM List_Names WHERE Hotel_id = 2)`],
      { encoding: 'utf8' });
    assert.equal(rows.stdout.trim(), 'Annex/2/11', rows.stderr);

    await fill(dialog, 'xHotelNo', '1');
    await fill(dialog, 'XUserName', 'Admin');
    await fill(dialog, 'XPassword', adminPassword);
    await dialog.locator('[data-name="btnOk"]').click();
    await dialog.waitFor({ state: 'detached' });
    await named('xLogedin').filter({ hasText: 'User logged in :Admin' }).waitFor();
    await page.screenshot({ path: path.join(outDir, 'wizard-logged-in.png') });

    assert.deepEqual(errors, []);
  } finally {
    await close();
    dropDatabase();
  }
});
