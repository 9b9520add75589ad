// End to end: the server program's main page in headless Chromium, in English and in Arabic. Run by
// CTest (browser_main_page) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/main_page.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, openBrowser, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('main page: regions, theme and the language switch', { timeout: roadTimeout }, async () => {
  const { start, port, context, page, errors, close } = await openBrowser(tools, root, 'vw-main-page-');
  try {
    const named = name => page.locator(`[data-name="${name}"]`);
    // The language button restarts the session: the page loads again.
    const switchLanguage = async () => {
      const reloaded = page.waitForEvent('load');
      await named('UniSpeedButton1').click();
      await reloaded;
      await page.locator('[data-form="TMainForm"]').waitFor();
    };

    // A fresh start folder: English, left to right, nobody logged in.
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TMainForm"]').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'ltr');
    assert.equal(await page.title(), 'Vireltan web 5.0 KZV');
    await named('btnLogin').filter({ hasText: 'Log in' }).waitFor();
    assert.equal((await named('xappName').textContent()).trim(), 'Vireltan System');
    assert.equal(await named('UniSpeedButton1').textContent(), 'عربى');
    assert.equal(await named('PF1').isHidden(), true, 'no tool bar before a login');
    for (const caption of ['Color Map', 'Extension Confilict', 'Too Many Extention', 'Customer Not Checkedout',
      'AutoExtension Done', 'Unit Reserved Now', 'Extension Alarm'])
      await named('PColorMap').getByText(caption, { exact: true }).waitFor();
    // The logo is served from the start folder's Imgs.
    await page.waitForFunction(() => {
      const img = document.querySelector('[data-name="ImgLogo"] img');
      return img && img.complete && img.naturalWidth > 0;
    });
    assert.ok(readFileSync(path.join(start, 'VireltanWeb.ini'), 'utf8').match(/HTTP=8085/), 'the port key is written back');

    // With a database name the button opens the login dialog.
    await named('xDatabaseName').locator('input').fill('Demo');
    await named('btnLogin').click();
    await page.locator('[data-form="TSecLogin"]').waitFor();

    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'main-page-en.png') });
    // The page answers again once the dialog is gone.
    await page.keyboard.press('Escape');
    await page.locator('[data-form="TSecLogin"]').waitFor({ state: 'detached' });

    // The dark theme is kept by the browser over the restart that the language switch makes.
    await named('ThemeComboBox').locator('select').selectOption({ label: 'Dark' });
    await page.waitForFunction(() => document.body.classList.contains('theme-dark'));

    // The language button: the page comes back in Arabic, right to left.
    await switchLanguage();
    await named('btnLogin').filter({ hasText: 'دخول' }).waitFor();
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ar');
    assert.equal(await named('UniSpeedButton1').textContent(), 'English');
    assert.equal((await named('xappName').textContent()).trim(), 'نظام التأجير الفندقي');
    await named('PColorMap').getByText('خريطة الالوان', { exact: true }).waitFor();
    assert.equal(await page.evaluate(() => document.body.classList.contains('theme-dark')), true);
    // Before a login the choice is this browser's own: a cookie, not the program's setting.
    assert.doesNotMatch(readFileSync(path.join(start, 'VireltanWeb.ini'), 'utf8'), /RTL=1/);
    assert.equal((await context.cookies()).find(c => c.name === 'Lang')?.value, 'ar');
    // The start of an Arabic line is on the right: the logo stands right of the theme box.
    const logo = await named('ImgLogo').boundingBox();
    const theme = await named('ThemeComboBox').boundingBox();
    assert.ok(logo.x > theme.x);
    await page.screenshot({ path: path.join(outDir, 'main-page-ar-dark.png') });

    // And back to English.
    await switchLanguage();
    await named('btnLogin').filter({ hasText: 'Log in' }).waitFor();
    await page.waitForFunction(() => document.documentElement.dir === 'ltr');

    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
