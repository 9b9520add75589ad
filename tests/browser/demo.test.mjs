// End to end: the demo server's page in headless Chromium. Run by CTest (browser_demo) or by
// hand: VW_DEMO_SERVER=build/.../web_demo node tests/browser/demo.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { settled, trackAnswers, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const serverBin = process.env.VW_DEMO_SERVER;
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
  console.log('skipped: the demo server or Chromium is missing');
  process.exit(77);
}

function startServer(cacheDir) {
  const proc = spawn(serverBin, ['--port', '0', '--client', path.join(root, 'web'), '--cache', cacheDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('demo server did not start')), 20000);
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
      reject(new Error('demo server ended with ' + code));
    });
  });
  return { proc, port };
}

// The demo server and a headless Chromium on its page; close() ends both.
async function openDemo() {
  const work = mkdtempSync(path.join(tmpdir(), 'vw-browser-'));
  const { proc, port: portPromise } = startServer(path.join(work, 'cache'));
  let context;
  const close = async () => {
    if (context) await context.close();
    if (proc.exitCode === null) {
      const ended = new Promise(r => proc.once('exit', r));
      proc.kill('SIGTERM');
      await ended;
    }
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const port = await portPromise;
    context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
      executablePath: chromiumBin,
      headless: true,
      viewport: { width: 1280, height: 720 },
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    await trackAnswers(context);
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TDemoPage"]').waitFor();
    return { page, errors, close };
  } catch (e) {
    await close();
    throw e;
  }
}

test('demo page: events, questions, language and theme', { timeout: roadTimeout }, async () => {
  const { page, errors, close } = await openDemo();
  try {
    const greeting = page.locator('[data-name="lblGreeting"]');

    // A handler's answer reaches the page.
    await page.locator('[data-name="xGuestName"] input').fill('Sara');
    await page.locator('[data-name="btnGreet"]').click();
    await assert.doesNotReject(greeting.filter({ hasText: 'Welcome, Sara' }).waitFor());

    // A user error is shown as a box; Enter in the box closes it.
    await page.locator('[data-name="xGuestName"] input').fill('');
    await page.locator('[data-name="btnGreet"]').click();
    const box = page.locator('[data-form="MessageBox"]');
    await box.filter({ hasText: "Please type the guest's name" }).waitFor();
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });

    // A grid click moves the current row on the server.
    await page.locator('[data-name="G"] tbody tr').nth(2).click();
    await page.locator('[data-name="G"] tbody tr.vw-current').filter({ hasText: 'Youssef Nasser' }).waitFor();

    // A blocking question: progress first, then the handler waits for the answer.
    await page.locator('[data-name="btnAsk"]').click();
    const question = box.filter({ hasText: 'Check the guest in now?' });
    await question.waitFor();
    assert.equal(await page.locator('[data-name="UniProgressBar1"]').getAttribute('aria-valuenow'), '10');
    await question.locator('button[data-result="6"]').click();
    await greeting.filter({ hasText: 'Checked in' }).waitFor();

    // The right button on a tile: the server's popup handler decides, then the menu opens.
    await page.locator('[data-name="unit101"]').click({ button: 'right' });
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    await menu.waitFor();
    assert.equal(await menu.locator('[data-name="opChangeToFree"]').isDisabled(), true);
    await menu.locator('[data-name="opCheckIn"]').click();
    await greeting.filter({ hasText: 'Check in 101' }).waitFor();
    await menu.waitFor({ state: 'detached' });

    // A modal dialog with tabs, a tree and a lookup list; its OK callback reaches the page.
    await page.locator('[data-name="btnSettings"]').click();
    const dlg = page.locator('[data-form="TSettingsDialog"]');
    await dlg.waitFor();
    await dlg.locator('[data-name="xHotel"] select').selectOption({ label: 'Vireltan Gardens' });
    await dlg.locator('[data-name="tabUnits:tab"]').click();
    await dlg.locator('[data-name="tvUnits"]').getByText('102').waitFor();
    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'demo-dialog.png') });
    await dlg.locator('[data-name="btnOk"]').click();
    await dlg.waitFor({ state: 'detached' });
    await greeting.filter({ hasText: 'Hotel Vireltan Gardens' }).waitFor();

    await page.screenshot({ path: path.join(outDir, 'demo.png') });

    // The language switch turns the page right-to-left with the Arabic texts.
    await page.locator('[data-name="btnLanguage"]').click();
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    await page.locator('[data-name="btnGreet"]').filter({ hasText: 'ترحيب' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ar');

    // The dark theme is a class on the page.
    await page.locator('[data-name="cbTheme"] select').selectOption({ label: 'dark' });
    await page.waitForFunction(() => document.body.classList.contains('theme-dark'));
    await page.screenshot({ path: path.join(outDir, 'demo-rtl-dark.png') });

    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('demo page: Arabic-Indic digits are digits; the focus stays in the top dialog', { timeout: roadTimeout }, async () => {
  const { page, errors, close } = await openDemo();
  try {
    const greeting = page.locator('[data-name="lblGreeting"]');
    // Digits typed on an Arabic keyboard, in a number box and a date box, reach the server as digits.
    const rate = page.locator('[data-name="xRate"] input');
    await rate.fill('');
    await rate.pressSequentially('٣٥٠٫٥');
    assert.equal(await rate.inputValue(), '350.5');
    await rate.press('Tab');
    await greeting.filter({ hasText: 'Rate 350.50' }).waitFor();
    const dateIn = page.locator('[data-name="xDateIn"] input').first();
    await dateIn.fill('');
    await dateIn.pressSequentially('۰۵-۰۳-۲۰۲۴');
    assert.equal(await dateIn.inputValue(), '05-03-2024');
    await dateIn.press('Tab');
    await greeting.filter({ hasText: 'Date 20240305' }).waitFor();
    // A phone box names its characters rather than a filter; the digits are digits there too.
    const phone = page.locator('[data-name="xPhone"] input');
    await phone.pressSequentially('+٩٦٦ ٠٥٥');
    assert.equal(await phone.inputValue(), '+966 055');
    await phone.press('Tab');
    await greeting.filter({ hasText: 'Phone +966 055' }).waitFor();

    // A modal dialog keeps the focus: Tab and Shift+Tab go round its own controls, and a key on the
    // page behind it (the header button that opened it) does nothing.
    const settings = page.locator('[data-name="btnSettings"]');
    await settings.focus();
    await page.keyboard.press('Enter');
    const dlg = page.locator('[data-form="TSettingsDialog"]');
    await dlg.waitFor();
    const inDialog = () => page.evaluate(() => {
      const a = document.activeElement;
      return !!a && !!a.closest('[data-form="TSettingsDialog"]');
    });
    await page.waitForFunction(() => document.activeElement && document.activeElement.closest('[data-form="TSettingsDialog"]'));
    for (const key of Array(12).fill('Tab').concat(Array(12).fill('Shift+Tab'))) {
      await page.keyboard.press(key);
      assert.ok(await inDialog(), `the focus left the dialog after ${key}`);
    }
    await settings.evaluate(b => b.focus());
    assert.ok(await inDialog(), 'the page behind the dialog took the focus');
    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: path.join(outDir, 'demo-focus.png') });
    // Enter now acts in the dialog (its default button may close it), never behind it: whether it did is
    // read once what Enter sent is answered, and a second dialog opened from behind would be there by then.
    const first = page.locator(`[data-form="TSettingsDialog"][data-id="${await dlg.getAttribute('data-id')}"]`);
    await settled(page, () => page.keyboard.press('Enter'));
    if (await first.count()) await first.locator('[data-name="btnCancel"]').click();
    await first.waitFor({ state: 'detached' });
    assert.equal(await dlg.count(), 0, 'a second dialog was opened from behind the first');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
