// End to end: the login road against the demo database in headless Chromium. Run by CTest
// (browser_login) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/login.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, loginToDemo, openBrowser } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('login: the demo database, the login dialog and its three tries', { timeout: 170000 }, async () => {
  const { start, port, context, page, errors, close } = await openBrowser(tools, root, 'vw-login-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const dialog = page.locator('[data-form="TSecLogin"]');
    const inDialog = name => dialog.locator(`[data-name="${name}"]`);
    const messageBox = page.locator('[data-form="MessageBox"]');
    const openDialog = async () => {
      await named('xDatabaseName').locator('input').fill('Demo');
      await named('btnLogin').click();
      await dialog.waitFor();
    };
    const tryLogin = async (user, password) => {
      await inDialog('XUserName').locator('input').fill(user);
      await inDialog('XPassword').locator('input').fill(password);
      await inDialog('btnOk').click();
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TMainForm"]').waitFor();
    await openDialog();
    // Connected: the firm of the demo hotel heads the page behind the dialog.
    await named('xFirmName2').filter({ hasText: 'Firm name :' }).waitFor();
    assert.equal(await inDialog('xHotelNo').locator('input').inputValue(), '1');
    assert.equal(await inDialog('XPassword').locator('input').getAttribute('type'), 'password');
    assert.equal(await inDialog('chRemember').locator('input').isChecked(), true);
    await page.screenshot({ path: path.join(outDir, 'login-dialog-en.png') });

    // A second after a change the page signs that its user types, with the values as they stand (they
    // still travel with the next event): the server keeps a half-typed login only while they change.
    const typingSign = page.waitForRequest(r => {
      if (!r.url().endsWith('/api/poll')) return false;
      const body = JSON.parse(r.postData() || '{}');
      return body.typing === true && Object.values(body.values || {}).includes('Adm');
    });
    await inDialog('XUserName').locator('input').fill('Adm');
    await typingSign;

    await tryLogin('Admin', '947');
    await dialog.waitFor({ state: 'detached' });
    await named('xLogedin').filter({ hasText: 'User logged in :Admin' }).waitFor();
    await named('PF1').waitFor({ state: 'visible' });
    await named('btnRefresh').waitFor({ state: 'visible' });
    await page.screenshot({ path: path.join(outDir, 'login-logged-in.png') });

    const cookies = Object.fromEntries((await context.cookies()).map(c => [c.name, c.value]));
    assert.equal(cookies.CurrentDBName, 'Demo');
    assert.equal(cookies.XUserName, 'Admin');
    assert.ok(!cookies.XPassword, 'no password is kept in a cookie');
    const logs = path.join(start, 'files', 'Logs');
    const log = readdirSync(logs).map(f => readFileSync(path.join(logs, f), 'utf8')).join('');
    assert.match(log, /Login: Emp ID: Admin/);
    assert.doesNotMatch(log, /947/);

    // The dialog again, now with a wrong password three times: the third closes it.
    await named('btnLogin').click();
    await dialog.waitFor();
    assert.equal(await inDialog('XUserName').locator('input').inputValue(), 'Admin', 'the remembered name');
    assert.equal(await inDialog('XPassword').locator('input').inputValue(), '');
    for (let i = 1; i <= 3; i++) {
      await tryLogin('Admin', 'wrong' + i);
      await messageBox.filter({ hasText: 'Incorrect user name or password.' }).waitFor();
      if (i === 1) await page.screenshot({ path: path.join(outDir, 'login-wrong-password.png') });
      await messageBox.locator('button').first().click();
      await messageBox.waitFor({ state: 'detached' });
      if (i < 3) assert.equal(await dialog.count(), 1, `the dialog stays after try ${i}`);
    }
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await named('xLogedin').textContent()).trim(), '');

    // The dialog in Arabic, right to left.
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await page.locator('[data-form="TMainForm"]').waitFor();
    await openDialog();
    await inDialog('btnOk').filter({ hasText: 'موافق' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
    await page.screenshot({ path: path.join(outDir, 'login-dialog-ar.png') });

    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('login: a data source whose database has no tables says so and offers the wizard', { timeout: 120000 }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-login-empty-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const messageBox = page.locator('[data-form="MessageBox"]');
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TMainForm"]').waitFor();
    // The demo made the files folder's Database.ini; a second data source names an empty file.
    const sources = path.join(start, 'files', 'Database.ini');
    assert.ok(existsSync(sources), 'the demo data source is there');
    writeFileSync(path.join(start, 'files', 'Data', 'Empty.db'), '');
    appendFileSync(sources, '\r\n[Empty]\r\nDescription=Empty\r\nEngine=1\r\nDataPath=files/Data/\r\n');

    await named('xDatabaseName').locator('input').fill('Empty');
    await named('btnLogin').click();
    const asked = messageBox.filter({ hasText: 'The database Empty has no tables yet.' });
    await asked.waitFor();
    await page.screenshot({ path: path.join(outDir, 'login-database-without-tables.png') });
    assert.equal(await page.locator('[data-form="TDBUpgrade"]').count(), 0, 'no upgrade window');
    assert.equal(await page.locator('[data-form="TSecLogin"]').count(), 0, 'no login dialog');
    assert.doesNotMatch(await page.locator('body').innerText(), /no such table|does not exist/);
    await asked.locator('button').last().click();
    await messageBox.waitFor({ state: 'detached' });
    assert.equal(await page.locator('[data-form="TSelectNewConnectionForm"]').count(), 0, 'No leaves the wizard closed');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('login: over HTTPS every cookie the page keeps is Secure', { timeout: 120000 }, async () => {
  const { port, context, page, errors, close } = await openBrowser(tools, root, 'vw-login-tls-', [], { tls: true });
  try {
    await page.goto(`https://127.0.0.1:${port}/`);
    await loginToDemo(page);
    const cookies = await context.cookies();
    for (const name of ['vwsid', 'CurrentDBName', 'XUserName']) {
      const cookie = cookies.find(c => c.name === name);
      assert.ok(cookie, `the cookie ${name} is set`);
      assert.equal(cookie.secure, true, `the cookie ${name} is Secure`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
