// What the browser tests of the server program share: a start folder of their own, the server on a
// free port, and headless Chromium.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import assert from 'node:assert/strict';
import path from 'node:path';
import { inspect, isDeepStrictEqual } from 'node:util';

// The roads are a desk's working day: a stay booked before the demo hotel's day start counts the
// night before it, so a run at 2 a.m. would see other figures than one at noon. The server,
// Chromium and the test itself share a zone where it is about midday now, whatever the machine's
// hour; VW_TEST_TZ names another zone to try a road at another hour.
if (process.env.VW_TEST_TZ) {
  process.env.TZ = process.env.VW_TEST_TZ;
} else {
  let hours = 12 - new Date().getUTCHours();
  if (hours > 12) hours -= 24;
  // Etc/GMT-3 is three hours ahead of UTC.
  process.env.TZ = hours === 0 ? 'Etc/UTC' : `Etc/GMT${hours > 0 ? '-' : '+'}${Math.abs(hours)}`;
}

// How long a road may take before it counts as hung. Its one bound is the TIMEOUT its CTest entry
// gives it (tests/browser/CMakeLists.txt), less the time to start and end the browser, so that the
// road's own limit never sits below its entry's unnoticed; run by hand, a quarter of an hour.
export const roadTimeout = Number(process.env.VW_ROAD_TIMEOUT_MS) || 15 * 60 * 1000;

// playwright-core, the server program (VW_SERVER) and Chromium (VW_CHROMIUM); the test is skipped
// (exit code 77) when one of them is missing.
export async function browserTools() {
  const serverBin = process.env.VW_SERVER;
  const chromiumBin = process.env.VW_CHROMIUM || '/usr/bin/chromium';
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
  return { chromium, serverBin, chromiumBin };
}

// A start folder with an empty files folder (the server makes the demo database in it), the
// program's web client, pictures and report layouts.
export function makeStartFolder(root, work) {
  const start = path.join(work, 'start');
  mkdirSync(path.join(start, 'files'), { recursive: true });
  symlinkSync(path.join(root, 'web'), path.join(start, 'web'));
  symlinkSync(path.join(root, 'Imgs'), path.join(start, 'Imgs'));
  symlinkSync(path.join(root, 'files', 'Reports'), path.join(start, 'files', 'Reports'));
  symlinkSync(path.join(root, 'files', 'Graphics'), path.join(start, 'files', 'Graphics'));
  return start;
}

// Starts the server, with a test's own arguments after the usual ones; port resolves once it listens.
export function startServer(serverBin, start, extraArgs = []) {
  const proc = spawn(serverBin, ['--start-folder', start, '--port', '0', '--host', '127.0.0.1', ...extraArgs], {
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

export async function stopServer(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const ended = new Promise(r => proc.once('exit', r));
  proc.kill('SIGTERM');
  await ended;
}

// A console error with where it came from: "Failed to load resource" alone does not say which.
export function consoleError(message) {
  const where = message.location()?.url;
  return where ? `${message.text()} (${where})` : message.text();
}

export async function launchChromium(chromium, chromiumBin, profile, options = {}) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumBin,
    headless: true,
    ignoreHTTPSErrors: !!options.ignoreHTTPSErrors,
    viewport: { width: 1366, height: 768 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // Frames say when their document has come (closeViewers waits for it).
  await context.addInitScript(() => document.addEventListener('load', e => {
    if (e.target instanceof HTMLIFrameElement) e.target.dataset.vwLoaded = '1';
  }, true));
  await trackAnswers(context);
  return context;
}

// The page keeps count of what it asked the server and of the answers it has taken in (settled, answered
// and answer wait on it). An answer counts once the page has run its operations: the boxes and windows it
// brings are on the page, and so is the event of a focus the operations moved. The page is settled when
// nothing it asked is on its way and the server's last answer did not say it is still at work; a handler
// that reports progress sends the rest while the page waits on its socket, with no request out.
export function trackAnswers(context) {
  return context.addInitScript(() => {
    if (window.top !== window || window.__vwAnswers) return;
    const log = [];  // a request of the protocol: { control, busy, done }
    let open = 0;
    // The page runs an answer's operations in the promise jobs after the answer is read; the timers they
    // start (a focus given back) run before the second turn of this one.
    const taken = entry => setTimeout(() => setTimeout(() => {
      entry.done = true;
      open--;
    }, 0), 0);
    const send = window.fetch;
    window.fetch = function (resource, init) {
      const url = new URL(typeof resource === 'string' ? resource : resource.url, location.href);
      if (!url.pathname.startsWith('/api/')) return send.apply(this, arguments);
      let body = {};
      try {
        body = JSON.parse(typeof init?.body === 'string' ? init.body : '{}') || {};
      } catch {}
      const entry = { control: body.control, busy: true, done: false };
      log.push(entry);
      open++;
      return send.apply(this, arguments).then(res => {
        // A refusal is read as text and brings nothing of the server's; a request that failed stays busy
        // until the page's next one is answered.
        if (!res.ok) {
          entry.busy = false;
          taken(entry);
          return res;
        }
        const read = res.json.bind(res);
        res.json = () => read().then(answer => {
          entry.busy = !!answer?.busy;
          taken(entry);
          return answer;
        }, e => {
          taken(entry);
          throw e;
        });
        return res;
      }, e => {
        taken(entry);
        throw e;
      });
    };
    // The page sends nothing while its socket's upgrade is on its way, so that is asked too.
    const Socket = window.WebSocket;
    window.WebSocket = class extends Socket {
      constructor(...args) {
        super(...args);
        open++;
        let counted = true;
        const upgraded = () => {
          if (counted) open--;
          counted = false;
        };
        this.addEventListener('open', upgraded);
        this.addEventListener('close', upgraded);
      }
    };
    window.__vwAnswers = {
      mark: () => log.length,
      settled: () => open === 0 && (log.length === 0 || !log[log.length - 1].busy),
      sent: (from, control) => log.slice(from).some(e => String(e.control) === control),
    };
  });
}

// Runs `act` (when given) and waits until the page is settled: every answer to what it sent is in, with
// the boxes and windows those answers bring. What may or may not come of an act is looked for only then.
export async function settled(page, act, timeout = 60000) {
  if (act) await act();
  await page.waitForFunction(() => window.__vwAnswers.settled(), null, { polling: 50, timeout });
}

// Closes the report viewers, the top one first, each gone before the next, once the page is settled: a
// viewer whose print is still on its way is not left open behind the steps that follow. A viewer is
// closed once its document has come, or after a few seconds: one closed while its PDF still arrives has
// Chromium report the cut load as an error of the page.
export async function closeViewers(page) {
  const selector = '[data-form="TFormUrlView"]';
  const viewers = page.locator(selector);
  await settled(page);
  for (let n = await viewers.count(); n > 0; n = await viewers.count()) {
    // Pinned by its id: a viewer that comes up meanwhile must not stand in for the one closed.
    const top = page.locator(`${selector}[data-id="${await viewers.nth(n - 1).getAttribute('data-id')}"]`);
    await top.locator('iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 5000 }).catch(() => {});
    await settled(page, async () => {
      await top.locator('[data-name="btnClose"]').click();
      await top.waitFor({ state: 'detached' });
    });
  }
}

// A road walked in English, then again after the language button (which restarts the session, so the
// page comes back in Arabic, logged out).
// VW_ROAD_LANG=en or ar runs one of the two rounds, so that a long road can be two tests side by side.
export async function inBothLanguages(page, port, round) {
  const only = process.env.VW_ROAD_LANG;
  await page.goto(`http://127.0.0.1:${port}/`);
  if (only !== 'ar') await round('en');
  if (only === 'en') return;
  const reloaded = page.waitForEvent('load');
  await page.locator('[data-name="UniSpeedButton1"]').click();
  await reloaded;
  await round('ar');
}

// Reads `read()` until it gives `expected` (as assert.deepEqual compares), or, when `expected` is a
// function, a value it accepts; gives that value. Between an action and the server's answer a page can
// show a step in between (a box's 0 before the figure the server works out), so a test waits for the
// value it asserts, never for just any change. Fails with the last value read.
export async function waitForValue(read, expected, what, timeout = 20000) {
  const test = typeof expected === 'function';
  const accepts = test ? expected : v => isDeepStrictEqual(v, expected);
  const end = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (accepts(value)) return value;
    if (Date.now() > end) {
      // Compared, the error shows both values as assert.deepEqual would.
      throw new assert.AssertionError(test
        ? { message: `${what}: ${inspect(value)} after ${timeout / 1000} s`, actual: value, operator: 'fail' }
        : { message: `${what} (after ${timeout / 1000} s)`, actual: value, expected, operator: 'deepStrictEqual' });
    }
    await new Promise(r => setTimeout(r, 100));
  }
}

// A figure as the forms show it: "1,234.50", a left-to-right mark before a minus, "" for 0.
export const figure = text => Number(text.replace(/[^0-9.\-]/g, '') || 0);

// The texts of the server's answers to the page from now on: `texts` as they are read, and `all()`, which
// resolves to them once the page is settled and every answer it took in has been read here too, so that
// none on its way is missed.
export function answerTexts(page) {
  const texts = [];
  const reading = new Set();
  page.on('response', r => {
    if (!r.url().includes('/api/')) return;
    const read = r.text().then(t => { texts.push(t); }, () => {}).finally(() => reading.delete(read));
    reading.add(read);
  });
  const all = async () => {
    await settled(page);
    while (reading.size) await Promise.all([...reading]);
    return texts;
  };
  return { texts, all };
}

// Runs `act`, which sends an event of `control` (a locator of the control or form), and resolves once
// the server has answered that event to its end (a handler that reports progress answers in parts) and
// the page has taken in every answer: the mark of a step whose success changes nothing on the page.
export async function answered(page, control, act, timeout = 60000) {
  const id = await control.getAttribute('data-id');
  const from = await page.evaluate(() => window.__vwAnswers.mark());
  await act();
  await page.waitForFunction(([f, c]) => window.__vwAnswers.sent(f, c) && window.__vwAnswers.settled(), [from, id],
    { polling: 50, timeout }).catch(e => {
    throw new Error(`no answer to the event of control ${id} after ${timeout / 1000} s: ${e.message}`);
  });
}

// Answers the message boxes the page shows once it is settled, the newest first, each with the button
// `choose` picks from its buttons' results (the first), and each answer's own answers in before the next
// box is looked at; boxes whose dialog number is in `except` stay. Gives their texts. The clean-up of
// boxes that may or may not come: none is missed for having come late.
export async function answerBoxes(page, { except = new Set(), choose = results => results[0] } = {}) {
  const texts = [];
  for (let n = 0; ; n++) {
    await settled(page);
    const shown = await page.locator('[data-form="MessageBox"]').evaluateAll(bs => bs.map(b => b.dataset.dialog));
    const id = shown.reverse().find(d => !except.has(d));
    if (id === undefined) return texts;
    assert.ok(n < 50, `boxes keep coming: ${texts.slice(-3).join(' | ')}`);
    const box = page.locator(`[data-form="MessageBox"][data-dialog="${id}"]`);
    texts.push(await box.locator('.vw-message-text').textContent());
    const results = await box.locator('button[data-result]').evaluateAll(bs => bs.map(x => x.dataset.result));
    // A box that came up while a form opened may lie under that form.
    await box.locator(`button[data-result="${choose(results)}"]`).evaluate(x => x.click());
    await box.waitFor({ state: 'detached' });
  }
}

// A work folder with its start folder, the server on it (extraArgs added to its command line) and a
// Chromium page whose script errors are collected. ended resolves when the server process ends;
// close() ends them all and removes the folder.
// setup.maintenanceCode: set as an administrator sets it (the shipped code opens nothing).
// setup.tls: the server speaks HTTPS with a throwaway certificate, which the browser takes.
export async function openBrowser({ chromium, serverBin, chromiumBin }, root, prefix, extraArgs = [], setup = {}) {
  const work = mkdtempSync(path.join(tmpdir(), prefix));
  const start = makeStartFolder(root, work);
  if (setup.tls) {
    const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj',
      '/CN=127.0.0.1', '-keyout', path.join(start, 'key.pem'), '-out', path.join(start, 'cert.pem')],
    { encoding: 'utf8' });
    assert.equal(made.status, 0, `no certificate: ${made.stderr}`);
    writeFileSync(path.join(start, 'VireltanWeb.ini'), '[TLS]\r\nCertificate=cert.pem\r\nKey=key.pem\r\n');
  }
  // Lines of the program INI file's own (a smaller bound of pages nobody has logged in to).
  if (setup.ini) appendFileSync(path.join(start, 'VireltanWeb.ini'), setup.ini);
  if (setup.maintenanceCode) {
    const set = spawnSync(serverBin, ['--start-folder', start, '--set-maintenance-code'],
      { input: setup.maintenanceCode + '\n', encoding: 'utf8' });
    assert.equal(set.status, 0, `the maintenance code was not set: ${set.stderr}`);
  }
  const { proc, port: portPromise } = startServer(serverBin, start, extraArgs);
  const ended = new Promise(r => proc.once('exit', r));
  let context;
  const close = async () => {
    if (context) await context.close();
    await stopServer(proc);
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const port = await portPromise;
    context = await launchChromium(chromium, chromiumBin, path.join(work, 'profile'),
      { ignoreHTTPSErrors: !!setup.tls });
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    // The browser's own pages (its PDF viewer's styles under chrome://) are not the application's:
    // under load they sometimes fail to load, which says nothing about the page under test.
    page.on('console', m => {
      if (m.type() === 'error' && !(m.location()?.url || '').startsWith('chrome://')) errors.push(consoleError(m));
    });
    return { start, port, proc, ended, context, page, errors, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// Logs in to the demo data source as its administrator, from the main page before a login.
export async function loginToDemo(page) {
  const named = name => page.locator(`[data-name="${name}"]`);
  await page.locator('[data-form="TMainForm"]').waitFor();
  await named('xDatabaseName').locator('input').fill('Demo');
  await named('btnLogin').click();
  const dialog = page.locator('[data-form="TSecLogin"]');
  await dialog.waitFor();
  await dialog.locator('[data-name="xHotelNo"] input').fill('1');
  await dialog.locator('[data-name="XUserName"] input').fill('Admin');
  await dialog.locator('[data-name="XPassword"] input').fill('947');
  await dialog.locator('[data-name="btnOk"]').click();
  await dialog.waitFor({ state: 'detached' });
  await named('PF1').waitFor({ state: 'visible' });
  // The board comes after the tool bar, in parts.
  await settled(page);
}

// Runs one statement on the demo database of the start folder (made by a first login); it must change
// at least one row.
export function changeDemoDatabase(start, sql) {
  execFileSync('python3', ['-c', `
import glob, sqlite3, sys
for p in glob.glob(sys.argv[1] + '/files/Data/*.db'):
    c = sqlite3.connect(p)
    assert c.execute(sys.argv[2]).rowcount >= 1
    c.commit()
`, start, sql]);
}

// The first column of the first row a query gives on the demo database of the start folder.
export function readDemoDatabase(start, sql) {
  return JSON.parse(execFileSync('python3', ['-c', `
import glob, json, sqlite3, sys
c = sqlite3.connect(glob.glob(sys.argv[1] + '/files/Data/*.db')[0])
print(json.dumps(c.execute(sys.argv[2]).fetchone()[0]))
`, start, sql], { encoding: 'utf8' }));
}

// Allows the insurance cash book in the demo database; sessions started after this read it.
export function allowInsuranceCashBook(start) {
  changeDemoDatabase(start, "UPDATE Settings SET Setting_value = 'True' WHERE Setting_id = 141");
}

// Every control of a form lies inside the form's box: nothing cut off at its edges.
export async function expectInside(form, what) {
  const cut = await form.evaluate(f => {
    const box = f.getBoundingClientRect();
    return [...f.querySelectorAll('[data-name]')]
      .filter(e => e.offsetParent !== null)
      .filter(e => {
        const r = e.getBoundingClientRect();
        return r.width > 0 && (r.left < box.left - 1 || r.right > box.right + 1 || r.bottom > box.bottom + 1);
      })
      .map(e => e.dataset.name);
  });
  assert.deepEqual(cut, [], `${what}: controls outside the form`);
}

// The desk's helpers over a page of the main form: controls by name, forms by class, a form's input,
// a Transactions menu item, the answer to the message box on top (its button matching `button`, or the
// button of that result when it is a number; gives its text), and a form closed by its close button.
// Each act returns once the page is settled: the windows and boxes it brings, late parts too, are there.
export function deskTools(page) {
  const named = name => page.locator(`[data-name="${name}"]`);
  const form = name => page.locator(`[data-form="${name}"]`);
  const input = (f, name) => f.locator(`[data-name="${name}"] input`);
  const operation = async item => {
    await named('btnc_Transactions').click();
    await settled(page, () => page.locator(`.vw-menu[data-name="pmTransactions"] [data-name="${item}"]`).click());
  };
  const answer = async (button = /OK|موافق/) => {
    const top = form('MessageBox').last();
    await top.waitFor();
    // Pinned by its number: a box that comes up meanwhile must not take its place in the wait below.
    const box = page.locator(`[data-form="MessageBox"][data-dialog="${await top.getAttribute('data-dialog')}"]`);
    const text = await box.innerText();
    const choice = typeof button === 'number' ? box.locator(`button[data-result="${button}"]`)
      : box.locator('button', { hasText: button });
    await settled(page, async () => {
      await choice.click();
      await box.waitFor({ state: 'detached' });
    });
    return text;
  };
  const closeForm = async (f, button = 'btnClose') => {
    await settled(page, async () => {
      await f.locator(`[data-name="${button}"]`).first().click();
      await f.waitFor({ state: 'detached' });
    });
  };
  return { named, form, input, operation, answer, closeForm };
}

// Texts a clerk may type into a box of numbers that are no number: decimal commas, an exponent, a currency
// after the amount. A page that dropped the keys it does not take made them 1000, 11, 10 and 125.
export const notNumbers = ['10,00', '1e1', '10 SAR', '12,5'];

// Types `text` key by key into the box `name` of the form `f`, as a clerk types: the page changes none of
// it, and marks beside the box at once a key the box does not take. `meanwhile`, when given, runs with half
// the text typed (what else the page does while the clerk types). Gives the box's input.
export async function typeKeys(f, name, text, meanwhile) {
  const box = f.locator(`[data-name="${name}"] input`);
  await box.click();
  await box.press('ControlOrMeta+A');
  const half = Math.ceil(text.length / 2);
  await box.pressSequentially(meanwhile ? text.slice(0, half) : text);
  if (meanwhile) {
    await meanwhile();
    await box.pressSequentially(text.slice(half));
  }
  assert.equal(await box.inputValue(), text, 'the page keeps every key typed');
  await f.locator(`[data-name="${name}"].vw-odd-keys`).waitFor();
  return box;
}

// The server's word on a text a box of numbers does not take, naming the box by its label (without its
// colon), in the page's language.
export function notANumberText(rtl, label, text) {
  return rtl ? `"${label}" يقبل رقماً: لم تُقبل القيمة "${text}".` : `"${label}" takes a number: "${text}" was not taken.`;
}

// The first guest of the guest picker that the button `button` of the form `f` opens, taken with Enter.
export async function pickFirstGuest(page, f, button = 'btnCust_ID') {
  await f.locator(`[data-name="${button}"]`).click();
  const picker = page.locator('[data-form="TGeneralSearch"]');
  await picker.waitFor();
  await picker.locator('[data-name="edtSearch"] input').press('Enter');
  await picker.waitFor({ state: 'detached' });
}

// The tile of a unit on the board.
export function tileOf(page, unit) {
  return page.locator('[data-name^="Unit_"]', { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) });
}

// Waits until the board shows `left` free or preparing and `rented` rented.
export function tilesAre(page, left, rented) {
  return page.waitForFunction(([a, b]) => {
    const tiles = [...document.querySelectorAll('[data-name^="Unit_"]')];
    const st = u => tiles.find(t => t.textContent === u)?.className || '';
    return /st-(0|3)\b/.test(st(a)) && /st-1\b/.test(st(b));
  }, [left, rented]);
}

// The group reservation form and its search for a new group, asking `units` units for `nights` nights.
export async function searchNewGroupReservation(page, nights, units) {
  const { form, input, operation } = deskTools(page);
  await operation('mReservationGroups');
  const group = form('TResGroup');
  await group.waitFor();
  await group.locator('[data-name="btnAdd"]').click();
  const search = form('TUnitsOperationSearch');
  await search.waitFor();
  await input(search, 'xFreq').fill(String(nights));
  await input(search, 'xRequiredRentedUnits').fill(String(units));
  return { group, search };
}

// A group reservation of `units` units for `nights` nights from today for the first guest of the list,
// every unit the search offers ticked; gives the group reservation form showing it.
export async function bookGroupOfFirstGuest(page, nights, units) {
  const { group, search } = await searchNewGroupReservation(page, nights, units);
  await pickFirstGuest(page, search);
  await search.locator('[data-name="btnFind"]').click();
  await search.locator('[data-name="G"] tbody tr').first().waitFor();
  await search.locator('[data-name="btnSelectAll"]').click();
  await search.locator('[data-name="btnSelectAllD"]').click();
  await search.locator('[data-name="btnOKFinish"]').click();
  await search.waitFor({ state: 'detached' });
  await group.locator('[data-name="GUnits"] tbody tr').first().waitFor();
  return group;
}

// A new guest for the open rent form, through its own button: saved with the first kind of ID.
export async function newGuestOf(page, rent, guest, idNumber) {
  const { form, input, closeForm } = deskTools(page);
  await rent.locator('[data-name="btnCustNew"]').click();
  const cust = form('TCusTuniEdit');
  await cust.waitFor();
  await input(cust, 'xCust_name').fill(guest);
  await cust.locator('[data-name="cbID_type"] select').selectOption({ index: 1 });
  await input(cust, 'xID_number').fill(idNumber);
  await cust.locator('[data-name="btnSave"]').click();
  await cust.locator('[data-name="btnSave"] button:disabled, [data-name="btnSave"]:disabled').first().waitFor();
  await closeForm(cust);
}

// Checks a new guest in on the free unit from the board's unit menu, the whole stay paid, and closes the
// payment's receipt and the rent form. stay(rent), when given, types the stay before it is paid.
export async function checkInPaidGuest(page, unit, guest, idNumber, stay) {
  const { form, closeForm } = deskTools(page);
  await tileOf(page, unit).click({ button: 'right' });
  await page.locator('.vw-menu[data-name="opMenu"] [data-name="opCheckIn"]').click();
  const rent = form('TRenTuniEdit');
  await rent.waitFor();
  await newGuestOf(page, rent, guest, idNumber);
  if (stay) await stay(rent);
  await rent.locator('[data-name="btn_Pay"]').click();
  const cri = form('TVoucherCri');
  await cri.waitFor();
  await cri.locator('[data-name="btnOk"]').click();
  await cri.waitFor({ state: 'detached' });
  await rent.locator('[data-name="btnSave"]').click();
  await page.waitForFunction(() => Number(document.querySelector('[data-form="TRenTuniEdit"] [data-name="xBill_id"] input')?.value) > 0);
  await page.locator('[data-form="TFormUrlView"] iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
  await closeViewers(page);
  await closeForm(rent);
}

// Picks `to` as the new unit in the open change of room; gives the unit's entry as the list offers it.
export async function pickNewUnit(form, to) {
  const box = form.locator('[data-name="xUnitID2"] input');
  const options = await form.locator('[data-name="xUnitID2"] datalist option').evaluateAll(o => o.map(x => x.value));
  const item = options.find(o => o.split(':')[0].trim() === to);
  assert.ok(item, `${to} is offered`);
  await box.fill(item);
  await box.press('Tab');
  await waitForValue(async () => (await form.locator('[data-name="xUnitType2"] input').inputValue()).trim(),
    item.slice(item.indexOf(':') + 1).trim(), `the type of ${to} is shown`);
  return item;
}

// Closes the voucher a change of room leaves unsaved, once the Yes to the move is answered to its end: a
// dearer unit leaves dues, a cheaper one credit, and the voucher form opens for it.
export async function closeRoomChangeVoucher(page) {
  await settled(page);
  for (const v of ['TVoucherCollect', 'TVoucherOutlay']) {
    const f = page.locator(`[data-form="${v}"]`);
    if (await f.count()) await deskTools(page).closeForm(f);
  }
}

// Ok on the open change of room: the move is confirmed, a voucher for the difference of rates is left
// unsaved, and the board shows the guest on `to`.
export async function confirmChangeRoom(page, form, from, to, question) {
  await form.locator('[data-name="btnOk"]').click();
  const asked = await deskTools(page).answer(/Yes|نعم/);
  if (question) assert.match(asked, question);
  await form.waitFor({ state: 'detached' });
  await closeRoomChangeVoucher(page);
  await tilesAre(page, from, to);
}

// A new guest checked in on `from` and moved to `to` through the unit menu's Change Room.
export async function checkInAndChangeRoom(page, from, to, guest, idNumber) {
  await checkInPaidGuest(page, from, guest, idNumber);
  await tilesAre(page, to, from);
  await tileOf(page, from).click({ button: 'right' });
  await page.locator('.vw-menu[data-name="opMenu"] [data-name="opChangeRoom"]').click();
  const form = page.locator('[data-form="TChangeRoom"]');
  await form.waitFor();
  await pickNewUnit(form, to);
  await confirmChangeRoom(page, form, from, to);
}
