// End to end: the login road against the demo database in headless Chromium. Run by CTest
// (browser_login) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/login.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  answerTexts, browserTools, changeDemoDatabase, inBothLanguages, loginToDemo, openBrowser, settled, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

const texts = {
  en: { ok: 'Ok', wrong: 'Incorrect user name or password.', in: 'User logged in :Admin', firm: 'Firm name :' },
  ar: { ok: 'موافق', wrong: 'اسم المستخدم  أو كلمة المرور غير صحيحة.', in: 'تم دخول المستخدم :Admin', firm: 'اسم الشركة :' },
};

test('login: the road in both languages, its three tries, and nothing of the database before the password', { timeout: roadTimeout }, async () => {
  const { start, port, context, page, errors, close } = await openBrowser(tools, root, 'vw-login-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const dialog = page.locator('[data-form="TSecLogin"]');
    const inDialog = name => dialog.locator(`[data-name="${name}"]`);
    const messageBox = page.locator('[data-form="MessageBox"]');
    const tryLogin = async (user, password) => {
      await inDialog('XUserName').locator('input').fill(user);
      await inDialog('XPassword').locator('input').fill(password);
      await inDialog('btnOk').click();
    };

    await inBothLanguages(page, port, async lang => {
      const t = texts[lang];
      await page.locator('[data-form="TMainForm"]').waitFor();
      await named('xDatabaseName').locator('input').fill('Demo');
      await named('btnLogin').click();
      await dialog.waitFor();
      await inDialog('btnOk').filter({ hasText: t.ok }).waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dir), lang === 'ar' ? 'rtl' : 'ltr');
      assert.equal(await inDialog('xHotelNo').locator('input').inputValue(), '1');
      assert.equal(await inDialog('XPassword').locator('input').getAttribute('type'), 'password');
      assert.equal(await inDialog('chRemember').locator('input').isChecked(), true);
      // Nothing of the database before the password: no firm heads the page behind the dialog.
      assert.equal(await named('PFirm').isVisible(), false, 'no firm header before the login');
      await page.screenshot({ path: path.join(outDir, `login-dialog-${lang}.png`) });

      if (lang === 'en') {
        // Three wrong passwords: the third closes the dialog.
        for (let i = 1; i <= 3; i++) {
          await tryLogin('Admin', 'wrong' + i);
          await messageBox.filter({ hasText: t.wrong }).waitFor();
          if (i === 1) await page.screenshot({ path: path.join(outDir, 'login-wrong-password.png') });
          // Whether the dialog stays is read once the try is answered to its end.
          await settled(page, async () => {
            await messageBox.locator('button').first().click();
            await messageBox.waitFor({ state: 'detached' });
          });
          if (i < 3) assert.equal(await dialog.count(), 1, `the dialog stays after try ${i}`);
        }
        await dialog.waitFor({ state: 'detached' });
        assert.equal((await named('xLogedin').textContent()).trim(), '');
        assert.equal(await named('PFirm').isVisible(), false, 'a wrong password opened nothing');
        await named('btnLogin').click();
        await dialog.waitFor();
        assert.equal(await inDialog('XPassword').locator('input').inputValue(), '');
      }

      await tryLogin('Admin', '947');
      await dialog.waitFor({ state: 'detached' });
      await named('xLogedin').filter({ hasText: t.in }).waitFor();
      await named('PF1').waitFor({ state: 'visible' });
      await named('xFirmName2').filter({ hasText: t.firm }).waitFor();
      await page.screenshot({ path: path.join(outDir, `login-logged-in-${lang}.png`) });
    });

    const cookies = Object.fromEntries((await context.cookies()).map(c => [c.name, c.value]));
    assert.equal(cookies.CurrentDBName, 'Demo');
    assert.equal(cookies.XUserName, 'Admin');
    assert.ok(!cookies.XPassword, 'no password is kept in a cookie');
    const logs = path.join(start, 'files', 'Logs');
    const log = readdirSync(logs).map(f => readFileSync(path.join(logs, f), 'utf8')).join('');
    assert.match(log, /Login: Emp ID: Admin/);
    assert.match(log, /Login failed: hotel 1, user Admin, from 127\.0\.0\.1, a new browser, wrong user name or password/);
    assert.doesNotMatch(log, /947/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// Each browser is the same Chromium with the cookies of another: what the server set, forged, or
// another user's.
test('login: the device cookie is HttpOnly and signed, and a forged or another user\'s is none', { timeout: roadTimeout }, async () => {
  const { start, port, context, page, errors, close } = await openBrowser(tools, root, 'vw-login-device-');
  try {
    const named = name => page.locator(`[data-name="${name}"]`);
    const dialog = page.locator('[data-form="TSecLogin"]');
    const inDialog = name => dialog.locator(`[data-name="${name}"]`);
    const messageBox = page.locator('[data-form="MessageBox"]');
    const url = `http://127.0.0.1:${port}/`;
    // A browser with these cookies only tries the user's password; what the server answered, '' when he is in.
    const asBrowser = async (cookies, user, passwords) => {
      await context.clearCookies();
      if (cookies.length) await context.addCookies(cookies.map(c => ({ ...c, url })));
      await page.goto(url);
      await page.locator('[data-form="TMainForm"]').waitFor();
      await named('xDatabaseName').locator('input').fill('Demo');
      let said = '';
      for (const password of passwords) {
        if (await dialog.count() === 0) {
          await named('btnLogin').click();
          await dialog.waitFor();
        }
        await inDialog('XUserName').locator('input').fill(user);
        await inDialog('XPassword').locator('input').fill(password);
        // In, or told why not: read once the try is answered to its end (a try may wait its turn).
        await settled(page, () => inDialog('btnOk').click());
        const box = messageBox.first();
        if (await named('PF1').isVisible()) return '';
        said = (await box.locator('.vw-message-text').innerText()).trim();
        await settled(page, async () => {
          await box.locator('button').first().click();
          await messageBox.waitFor({ state: 'detached' });
        });
      }
      return said;
    };
    const deviceCookies = async () => (await context.cookies()).filter(c => c.name.startsWith('vwd_'));

    await page.goto(url);
    await loginToDemo(page);
    const [admin] = await deviceCookies();
    assert.ok(admin, 'a device cookie for the user');
    assert.equal(admin.httpOnly, true);
    assert.equal(admin.sameSite, 'Strict');
    assert.ok(admin.expires > Date.now() / 1000 + 300 * 86400, 'kept for about a year');
    assert.equal(await page.evaluate(() => document.cookie.includes('vwd_')), false, 'no script of the page reads it');
    // Version, device, time, the user's number, his trust epoch, the account, the signature.
    const parts = admin.value.split('.');
    assert.equal(parts.length, 7);
    assert.equal(parts[0], '2');
    assert.match(parts[4], /^[A-Za-z0-9_-]{22}$/, 'an epoch of 16 bytes');
    assert.match(parts[6], /^[A-Za-z0-9_-]{43}$/, 'a signature of 32 bytes');
    assert.doesNotMatch(admin.value, /947/);

    // Another user of the hotel, whose browser keeps a cookie of its own.
    changeDemoDatabase(start, "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) " +
      "SELECT 1, 77, Parent_id, 'Desk', User_pass, 0 FROM secUsers WHERE Hotel_id = 1 AND User_name = 'Admin'");
    assert.equal(await asBrowser([], 'Desk', ['947']), '');
    const desk = (await deviceCookies()).find(c => c.name !== admin.name);
    assert.ok(desk, 'the other user\'s cookie');

    // A stranger's five wrong passwords for Admin: his new browsers wait.
    const held = /^Too many failed tries for this user from browsers he has not logged in from\. Please wait \d+ minutes/;
    const wrongs = await asBrowser([], 'Admin', ['g1', 'g2', 'g3', 'g4', 'g5', '947']);
    assert.match(wrongs, held);
    const forged = admin.value.slice(0, -2) + (admin.value.endsWith('AA') ? 'BB' : 'AA');
    const { name, value } = admin;
    assert.match(await asBrowser([{ name, value: forged, httpOnly: true }], 'Admin', ['947']), held, 'a forged cookie is none');
    assert.match(await asBrowser([{ name, value: desk.value, httpOnly: true }], 'Admin', ['947']), held, 'another user\'s is none');
    assert.equal(await asBrowser([{ name, value, httpOnly: true }], 'Admin', ['947']), '', 'his own browser goes in');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('login: a data source whose database has no tables says so at the Ok and offers the wizard', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-login-empty-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const messageBox = page.locator('[data-form="MessageBox"]');
    const dialog = page.locator('[data-form="TSecLogin"]');
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.locator('[data-form="TMainForm"]').waitFor();
    // The demo made the files folder's Database.ini; a second data source names an empty file.
    const sources = path.join(start, 'files', 'Database.ini');
    assert.ok(existsSync(sources), 'the demo data source is there');
    writeFileSync(path.join(start, 'files', 'Data', 'Empty.db'), '');
    appendFileSync(sources, '\r\n[Empty]\r\nDescription=Empty\r\nEngine=1\r\nDataPath=files/Data/\r\n');

    await named('xDatabaseName').locator('input').fill('Empty');
    await named('btnLogin').click();
    await dialog.waitFor();
    await dialog.locator('[data-name="XUserName"] input').fill('Admin');
    await dialog.locator('[data-name="XPassword"] input').fill('947');
    await dialog.locator('[data-name="btnOk"]').click();
    const asked = messageBox.filter({ hasText: 'The database Empty has no tables yet.' });
    await asked.waitFor();
    await settled(page);
    await page.screenshot({ path: path.join(outDir, 'login-database-without-tables.png') });
    assert.equal(await page.locator('[data-form="TDBUpgrade"]').count(), 0, 'no upgrade window');
    assert.doesNotMatch(await page.locator('body').innerText(), /no such table|does not exist/);
    // The wizard and the dialog are looked at once the No is answered to its end.
    await settled(page, async () => {
      await asked.locator('button').last().click();
      await messageBox.waitFor({ state: 'detached' });
    });
    assert.equal(await page.locator('[data-form="TSelectNewConnectionForm"]').count(), 0, 'No leaves the wizard closed');
    assert.equal(await dialog.count(), 1, 'the dialog stays for another try');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('login: over HTTPS every cookie the page keeps is Secure', { timeout: roadTimeout }, async () => {
  const { port, context, page, errors, close } = await openBrowser(tools, root, 'vw-login-tls-', [], { tls: true });
  try {
    await page.goto(`https://127.0.0.1:${port}/`);
    await loginToDemo(page);
    const cookies = await context.cookies();
    const device = cookies.find(c => c.name.startsWith('vwd_'));
    for (const name of ['vwsid', 'CurrentDBName', 'XUserName', device?.name]) {
      const cookie = cookies.find(c => c.name === name);
      assert.ok(cookie, `the cookie ${name} is set`);
      assert.equal(cookie.secure, true, `the cookie ${name} is Secure`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// The page's sockets in window.vwSockets, to close them as a dropped line would.
function keepSockets(page) {
  return page.addInitScript(() => {
    const Native = window.WebSocket;
    window.vwSockets = [];
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        window.vwSockets.push(this);
      }
    };
  });
}

// A login dialog typed into, whose session then ended to make room for other pages: the page is made
// again from what its boxes show (the data source typed on the main page too), keeps the password it
// holds itself, and no answer of the server ever carries that password. The password leaves the page
// only with the Ok: neither the polls nor the page made again carry it.
test('login: a page made again sends what its boxes show and keeps its password, which no answer holds', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-login-remake-', [],
    { ini: '[Sessions]\r\nPages=10\r\n' });
  try {
    const { texts: answers, all: allAnswers } = answerTexts(page);
    const requests = [];
    page.on('request', r => {
      if (r.url().includes('/api/')) requests.push(r.postData() || '');
    });
    await keepSockets(page);
    const named = name => page.locator(`[data-name="${name}"]`);
    const dialog = page.locator('[data-form="TSecLogin"]');
    const inDialog = name => dialog.locator(`[data-name="${name}"] input`);
    await page.goto(`http://127.0.0.1:${port}/`);
    await named('xDatabaseName').locator('input').fill('Demo');
    await named('btnLogin').click();
    await dialog.waitFor();
    await inDialog('XUserName').fill('Admin');
    await inDialog('XPassword').fill('947');

    // Pages of others take the room: this page's session ends.
    for (let i = 0; i < 12; i++) {
      const r = await fetch(`http://127.0.0.1:${port}/api/start`, {
        method: 'POST', headers: { 'X-VW-Request': '1', 'Content-Type': 'application/json' }, body: '{}' });
      assert.equal(r.status, 200);
    }
    // Its socket drops: the page asks, and is made again on a new session.
    const before = answers.length;
    await page.evaluate(() => window.vwSockets.forEach(s => s.close()));
    await waitForValue(async () => answers.slice(before).some(a => a.includes('"op":"reset"')), true, 'the page made again');
    await dialog.waitFor();
    assert.equal(await inDialog('XPassword').inputValue(), '947', 'the page keeps the password');
    assert.equal(await named('xDatabaseName').locator('input').inputValue(), 'Demo');

    await dialog.locator('[data-name="btnOk"]').click();
    await dialog.waitFor({ state: 'detached' });
    await named('xLogedin').filter({ hasText: 'User logged in :Admin' }).waitFor();
    // Every answer and request of the login, late parts too.
    for (const a of await allAnswers()) assert.doesNotMatch(a, /"947"/, 'no answer holds the password');
    const carrying = requests.filter(body => /:\s*"947"/.test(body));
    assert.equal(carrying.length, 1, 'the password goes with the Ok alone');
    assert.match(carrying[0], /"event":"click"/);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// A line between the page and the server that holds back, once armed, the first answer giving the page
// a new session cookie, and notes the session each socket upgrade names.
function holdingLine(serverPort) {
  const line = { upgrades: [], renewed: null, armed: false };
  const holds = [];
  let heldNow;
  line.held = new Promise(r => { heldNow = r; });
  line.release = () => { for (const go of holds.splice(0)) go(); };
  line.server = net.createServer(client => {
    const server = net.connect(serverPort, '127.0.0.1');
    let queue = null;
    client.on('data', d => {
      const head = d.toString('latin1');
      if (head.startsWith('GET /api/ws ')) line.upgrades.push(/vwsid=([0-9a-f]+)/.exec(head)?.[1] ?? '');
      server.write(d);
    });
    server.on('data', d => {
      if (queue) return queue.push(d);
      const cookie = /\r\nSet-Cookie: vwsid=([0-9a-f]+)/i.exec(d.toString('latin1'));
      if (!line.armed || !cookie) return client.write(d);
      line.armed = false;
      line.renewed = cookie[1];
      queue = [d];
      holds.push(() => {
        for (const part of queue) client.write(part);
        queue = null;
      });
      heldNow();
    });
    client.on('error', () => server.destroy());
    server.on('error', () => client.destroy());
    client.on('close', () => server.end());
    server.on('close', () => client.end());
  });
  return new Promise(r => line.server.listen(0, '127.0.0.1', () => r(line)));
}

// The login gives the session a new id, which the browser learns with the answer: a socket opened
// again meanwhile would name the id before it, which no longer names a session, and be refused.
test('login: a socket that drops while the login is answered opens again on the session\'s new id', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-login-socket-');
  const line = await holdingLine(port);
  try {
    await keepSockets(page);
    const named = name => page.locator(`[data-name="${name}"]`);
    const dialog = page.locator('[data-form="TSecLogin"]');
    await page.goto(`http://127.0.0.1:${line.server.address().port}/`);
    await named('xDatabaseName').locator('input').fill('Demo');
    await named('btnLogin').click();
    await dialog.waitFor();
    await dialog.locator('[data-name="xHotelNo"] input').fill('1');
    await dialog.locator('[data-name="XUserName"] input').fill('Admin');
    await dialog.locator('[data-name="XPassword"] input').fill('947');
    await waitForValue(() => page.evaluate(() => window.vwSockets.some(s => s.readyState === WebSocket.OPEN)), true,
      'the page\'s socket is open');
    line.armed = true;
    await dialog.locator('[data-name="btnOk"]').click();
    // The server gave the session its new id; the answer saying so waits on the line while the
    // socket drops, and for longer than the page waits before it opens the socket again.
    await line.held;
    const before = line.upgrades.length;
    await page.evaluate(() => window.vwSockets.forEach(s => s.close()));
    await waitForValue(() => line.upgrades.length > before, true, 'a socket asked for', 6000).catch(() => {});
    line.release();
    await dialog.waitFor({ state: 'detached' });
    await named('PF1').waitFor({ state: 'visible' });
    await waitForValue(() => line.upgrades.length > before, true, 'the socket asked for again');
    assert.deepEqual(line.upgrades.slice(before), [line.renewed], 'the socket names the session\'s new id');
    await waitForValue(() => page.evaluate(() => window.vwSockets.at(-1).readyState === WebSocket.OPEN), true,
      'the socket is open again');
    assert.deepEqual(errors, []);
  } finally {
    line.release();
    line.server.close();
    await close();
  }
});
