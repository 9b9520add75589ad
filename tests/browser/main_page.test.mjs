// End to end: the server program's main page in headless Chromium, in English and in Arabic. Run by
// CTest (browser_main_page) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/main_page.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const serverBin = process.env.VW_SERVER;
const chromiumBin = process.env.VW_CHROMIUM || '/usr/bin/chromium';
const outDir = path.join(here, 'out');

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log('skipped: playwright-core is not installed (npm ci in the repository)');
  process.exit(77);
}
if (!serverBin || !existsSync(serverBin) || !existsSync(chromiumBin)) {
  console.log('skipped: the server program or Chromium is missing');
  process.exit(77);
}

// A start folder of its own: the client, the pictures and the layouts of the source tree, and an
// empty files folder in which the server makes its demo database.
function makeStartFolder(work) {
  const start = path.join(work, 'start');
  mkdirSync(path.join(start, 'files'), { recursive: true });
  symlinkSync(path.join(root, 'web'), path.join(start, 'web'));
  symlinkSync(path.join(root, 'Imgs'), path.join(start, 'Imgs'));
  symlinkSync(path.join(root, 'files', 'Reports'), path.join(start, 'files', 'Reports'));
  return start;
}

function startServer(start) {
  const proc = spawn(serverBin, ['--start-folder', start, '--port', '0', '--host', '127.0.0.1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('the server did not start')), 60000);
    proc.stdout.on('data', d => {
      text += d;
      const m = /listening on (\d+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    proc.on('exit', code => {
      clearTimeout(timer);
      reject(new Error('the server ended with ' + code));
    });
  });
  return { proc, port };
}

test('main page: regions, theme and the language switch', { timeout: 170000 }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'vw-main-page-'));
  const start = makeStartFolder(work);
  const { proc, port: portPromise } = startServer(start);
  let context;
  try {
    const port = await portPromise;
    context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
      executablePath: chromiumBin,
      headless: true,
      viewport: { width: 1366, height: 768 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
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
    if (context) await context.close();
    if (proc.exitCode === null) {
      const ended = new Promise(r => proc.once('exit', r));
      proc.kill('SIGTERM');
      await ended;
    }
    rmSync(work, { recursive: true, force: true });
  }
});
