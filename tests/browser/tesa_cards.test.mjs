// Key cards on the TESA encoder, end to end, in English and in Arabic. A simulated encoder
// (tesa_encoder_sim.py) plays the far end of a pseudo-terminal whose slave side the program INI file
// of the start folder names as the encoder's device, with software flow control; it logs every request
// frame it gets and the line's settings at that moment, which the test reads back. The clerk sets the
// hotel's TESA settings on the general settings' "Tesa setup" page, checks a guest in on a free unit
// through the rent form, then from the main menu writes a new card for the unit (picked in the unit
// picker), two copies, reads the card back, writes a single-opening card that the encoder first refuses
// with its own error, and writes the check-out card before the guest checks out from the board;
// afterwards the freed unit gets no check-out card. A relative device put in the INI file is refused by
// name at the next card. An Arabic name travels in Windows-1256. Run by CTest (browser_tesa_cards) or by
// hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/tesa_cards.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  answered, browserTools, closeViewers, consoleError, expectInside, launchChromium, loginToDemo, makeStartFolder, newGuestOf,
  settled, startServer, stopServer, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// The end of validity typed on the card forms, and how the frame carries it: hour, day, month, year.
const endDate = '05-03-2030';
const endTime = '14:30';
const endField = '14050330';

// The simulator on its pseudo-terminal; resolves with the slave's path once it is listening.
function startEncoder(log, fail) {
  const proc = spawn('python3', [path.join(here, 'tesa_encoder_sim.py'), '--log', log, '--fail', fail],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const device = new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', d => {
      text += d;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    proc.on('exit', code => reject(new Error(`the encoder simulator ended with ${code}`)));
  });
  return { proc, device };
}

// The request frames the encoder got since the last call: each as its fields (the bytes between
// separators, read as Windows-1256), its bytes in hex, and the line's settings.
function encoderLog(file) {
  let seen = 0;
  const cp1256 = new TextDecoder('windows-1256');
  return {
    taken() {
      const lines = existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
      const fresh = lines.slice(seen).map(l => JSON.parse(l));
      seen = lines.length;
      return fresh.map(r => {
        const bytes = Buffer.from(r.hex, 'hex');
        const fields = [];
        let from = 0;
        for (let i = 0; i <= bytes.length; i++) {
          if (i === bytes.length || bytes[i] === 0xb3) {
            fields.push(cp1256.decode(bytes.subarray(from, i)));
            from = i + 1;
          }
        }
        // STX first and ETX CR last frame the fields.
        assert.equal(fields.shift(), '\x02', `the frame starts with STX: ${r.hex}`);
        assert.equal(fields.pop(), '\x03\r', `the frame ends with ETX CR: ${r.hex}`);
        return { ...r, fields };
      });
    },
  };
}

async function openServer() {
  const work = mkdtempSync(path.join(tmpdir(), 'vw-tesacards-'));
  const start = makeStartFolder(root, work);
  const log = path.join(work, 'tesa.jsonl');
  const fail = path.join(work, 'tesa-fail.txt');
  const ini = path.join(start, 'VireltanWeb.ini');
  const encoder = startEncoder(log, fail);
  let server;
  let context;
  const close = async () => {
    if (context) await context.close();
    if (server) await stopServer(server);
    if (encoder.proc.exitCode === null) encoder.proc.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const device = await encoder.device;
    writeFileSync(ini, ['[Tesa]', `Device=${device}`, 'FlowControl=software', ''].join('\n'));
    const started = startServer(tools.serverBin, start);
    server = started.proc;
    const port = await started.port;
    context = await launchChromium(tools.chromium, tools.chromiumBin, path.join(work, 'profile'));
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    page.on('console', m => { if (m.type() === 'error') errors.push(consoleError(m)); });
    return { start, port, page, errors, log, fail, ini, close };
  } catch (e) {
    await close();
    throw e;
  }
}

test('TESA key cards: settings, new card, copies, card read, a refused and a written single-opening card, a misnamed device, check-out card', { timeout: roadTimeout }, async () => {
  const { port, page, errors, log, fail, ini, close } = await openServer();
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const input = (form, name) => form.locator(`[data-name="${name}"] input:not(.vw-date-pick)`);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const tileOf = unit => page.locator('[data-name^="Unit_"]', { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) });
    const unitMenu = page.locator('.vw-menu[data-name="opMenu"]');
    const encoder = encoderLog(log);
    // No box, once the page is settled: one on its way is there by then.
    const noMessage = async what => {
      await settled(page);
      assert.equal(await page.locator('.vw-message').count(), 0, `no message box after ${what}`);
    };

    // The message box that answers an action: its kind and text; it is closed, and what the action sent is
    // answered to its end.
    const message = async () => {
      const box = page.locator('.vw-message').last();
      await box.waitFor();
      const kind = (await box.getAttribute('class')).match(/vw-msg-(\w+)/)[1];
      const text = await box.locator('.vw-message-text').innerText();
      await settled(page, async () => {
        await box.locator('.vw-message-buttons button').first().click();
        await box.waitFor({ state: 'detached' });
      });
      return { kind, text };
    };
    const openFromMenu = async (submenu, item, formName) => {
      await named('btnc_Systemcontrol').click();
      await page.locator(`.vw-menu[data-name="pmSystemcontrol"] .vw-menu-item[data-name="${submenu}"]`).click();
      await page.locator(`.vw-menu[data-name="${submenu}"] .vw-menu-item[data-name="${item}"]`).click();
      const f = page.locator(`[data-form="${formName}"]`);
      await f.waitFor();
      return f;
    };
    const closeForm = async (f, button) => {
      await f.locator(`[data-name="${button}"]`).click();
      await f.waitFor({ state: 'detached' });
    };
    // A card request: the frames the encoder got by the server's answer to Ok; success shows nothing.
    const requested = async (form, what) => {
      const ok = form.locator('[data-name="btnOk"]');
      await answered(page, ok, () => ok.click());
      const frames = encoder.taken();
      assert.equal(frames.length, 1, `${what}: one request frame`);
      await noMessage(what);
      const [frame] = frames;
      assert.deepEqual([frame.ixon, frame.ixoff, frame.crtscts, frame.baud], [true, true, false, 9600],
        `${what}: the line runs with XON/XOFF at the hotel's speed`);
      return frame;
    };
    const typeRoom = async (form, unit) => {
      await input(form, 'Room1').fill(unit);
      await input(form, 'Room1').press('Tab');
    };
    const guestShown = (form, guest) => waitForValue(() => input(form, 'GuestName').inputValue(), guest, 'the unit\'s guest is found');

    // The hotel's settings on the "Tesa setup" page: the speed, a short delay and time-out, encoder
    // number 2 and the card retained. No device is asked there: it is the INI file's.
    const setUpTesa = async () => {
      await named('btnc_Systemcontrol').click();
      await page.locator('.vw-menu[data-name="pmSystemcontrol"] .vw-menu-item[data-name="mGeneralSetting"]').click();
      const settings = page.locator('[data-form="TSettingsGeneral"]');
      await settings.waitFor();
      await settings.locator('[data-name="tsTesa:tab"]').click();
      const baud = settings.locator('[data-name="cbTesaBaud"]');
      if (await baud.locator('select').count()) await baud.locator('select').selectOption('9600');
      else await baud.locator('input').fill('9600');
      await input(settings, 'xTesaDelay').fill('100');
      await input(settings, 'xTesaTimeOut').fill('3');
      await input(settings, 'xTesaEncoder').fill('2');
      await settings.locator('[data-name="chTesaEject"] input').uncheck();
      assert.doesNotMatch(await settings.locator('[data-name="sbTesa"]').innerText(), /\/dev\/|device/i);
      await closeForm(settings, 'btnOk');
      await noMessage('the settings');
    };

    const round = async (lang, guest, idNumber, cp1256Name) => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      if (!rtl) await setUpTesa();
      const [unit] = await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').allInnerTexts();
      assert.ok(unit, 'a free unit');

      // The guest checks in, the whole stay paid.
      await tileOf(unit).click({ button: 'right' });
      await unitMenu.locator('[data-name="opCheckIn"]').click();
      const rent = page.locator('[data-form="TRenTuniEdit"]');
      await rent.waitFor();
      await newGuestOf(page, rent, guest, idNumber);
      await rent.locator('[data-name="btn_Pay"]').click();
      const cri = page.locator('[data-form="TVoucherCri"]');
      await cri.waitFor();
      await closeForm(cri, 'btnOk');
      await rent.locator('[data-name="btnSave"]').click();
      await page.waitForFunction(() => Number(document.querySelector('[data-form="TRenTuniEdit"] [data-name="xBill_id"] input')?.value) > 0);
      // The payment's receipt.
      await page.locator('[data-form="TFormUrlView"] iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
      await closeViewers(page);
      await closeForm(rent, 'btnClose');
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && t.classList.contains('st-1')), unit);

      // New card: the unit from the picker of rented units, its guest found, services 1 and 3.
      const fresh = await openFromMenu('mTesaHT28', 'mTesaNewCard', 'TTesaNewCard');
      if (rtl) assert.equal(await fresh.evaluate(f => getComputedStyle(f).direction), 'rtl');
      await fresh.locator('[data-name="btnRoom1"]').click();
      const picker = page.locator('[data-form="TSelectUnit"]');
      await picker.waitFor();
      const offered = await picker.locator('[data-name="cbUnits"] option').allInnerTexts();
      const code = t => t.split(':')[0].trim();
      const at = offered.findIndex(t => code(t) === unit);
      assert.ok(at >= 0, `${unit} is offered: ${offered}`);
      await picker.locator('[data-name="cbUnits"] select').selectOption({ index: at });
      await closeForm(picker, 'btnOk');
      assert.equal(await input(fresh, 'Room1').inputValue(), unit);
      await guestShown(fresh, guest);
      await input(fresh, 'DateEnd').fill(endDate);
      await input(fresh, 'DateEnd').press('Tab');
      await input(fresh, 'TimeEnd').fill(endTime);
      // Services whose pick-list item has no Arabic name cannot be checked and are always refused; read
      // once the form's answers are all in.
      await settled(page);
      const usable = [];
      for (let k = 1; k <= 8; k++) if (await input(fresh, `A${k}`).isEnabled()) usable.push(k);
      const granted = usable.filter(k => k === usable[0] || k === usable[2]);
      for (const k of granted) await input(fresh, `A${k}`).check();
      const serviceNames = await Promise.all(granted.map(async k =>
        (await fresh.locator(`[data-name="A${k}"]`).innerText()).replace(/^\d+:\s*/, '').trim()));
      const grantedText = granted.join('') || ' ';
      const deniedText = [1, 2, 3, 4, 5, 6, 7, 8].filter(k => !granted.includes(k)).join('') || ' ';
      await page.mouse.move(0, 0);
      await expectInside(fresh, 'new card');
      await shot(`tesa-cards-${lang}-new.png`);
      const cn = await requested(fresh, 'new card');
      assert.deepEqual(cn.fields,
        ['CN1', '2', 'R', unit, '', '', '', grantedText, deniedText, '', endField, unit, guest.replace(/[a-z]/g, c => c.toUpperCase())]);
      assert.ok(cn.hex.includes(cp1256Name), `the name travels in Windows-1256 (${cp1256Name}): ${cn.hex}`);
      // The form stays open for the next card.
      assert.equal(await input(fresh, 'Room1').inputValue(), unit);
      await closeForm(fresh, 'btnCancel');

      // Two copies of the card, the room typed by hand, the same services.
      const copy = await openFromMenu('mTesaHT28', 'mTesaCopyCard', 'TTesaCopyCard');
      await typeRoom(copy, unit);
      await guestShown(copy, guest);
      await copy.locator('[data-name="G4"] input[type="radio"]').nth(1).check();
      await input(copy, 'DateEnd').fill(endDate);
      await input(copy, 'DateEnd').press('Tab');
      await input(copy, 'TimeEnd').fill(endTime);
      for (const k of granted) await input(copy, `A${k}`).check();
      const cc = await requested(copy, 'copies');
      assert.deepEqual(cc.fields, ['CC2', ...cn.fields.slice(1)]);
      await page.mouse.move(0, 0);
      await expectInside(copy, 'copy card');
      await closeForm(copy, 'btnCancel');

      // The card read back: what the encoder holds, line by line.
      const info = await openFromMenu('mTesaHT28', 'mTesaCardInfo', 'TTesaCardInfo');
      const lt = await requested(info, 'card information');
      assert.deepEqual(lt.fields, ['LT', '2', 'R']);
      const list = info.locator('[data-name="List"] textarea');
      const lines = (await list.inputValue()).split('\n');
      assert.equal(lines[1], `${rtl ? 'أرقام الغرف' : 'Room numbers'} [${unit} /  /  / ]`);
      assert.equal(lines[2], `${rtl ? 'رقم النسخة' : 'Copy number'} [2]`);
      for (const name of serviceNames) assert.ok(lines.includes(`        ${name}`), `the service ${name} is listed: ${lines}`);
      const end = lines.find(l => l.startsWith(rtl ? 'تاريخ ووقت النهاية' : 'End date and time'));
      assert.match(end, /2030/);
      assert.match(end, /\[14:00:00\]$/);
      assert.equal(lines.at(-1), `${rtl ? 'الموظف' : 'Operator'} [FRONT DESK]`);
      await page.mouse.move(0, 0);
      await expectInside(info, 'card information');
      await shot(`tesa-cards-${lang}-info.png`);
      await closeForm(info, 'btnCancel');

      // A single-opening card the encoder refuses, then writes: its own words, then the form's.
      const once = await openFromMenu('mTesaHT28', 'mTesaOneTime', 'TTesaOneTime');
      await typeRoom(once, unit);
      await guestShown(once, guest);
      writeFileSync(fail, 'EP');
      await once.locator('[data-name="btnOk"]').click();
      const refused = await message();
      assert.equal(refused.kind, 'error');
      assert.deepEqual(refused.text.split('\n'), rtl
        ? ['البطاقة مدخلة بشكل خاطئ أو بدون شريط مغناطيسي.', 'فشل في تنفيذ هذه الوظيفة.']
        : ['card inserted wrongly or without magnetic stripe.', 'Failure to complete this task.']);
      assert.deepEqual(encoder.taken().map(f => f.fields[0]), ['CA']);
      const ca = await requested(once, 'single-opening card');
      assert.deepEqual(ca.fields.slice(0, 4), ['CA', '2', 'R', unit]);
      await closeForm(once, 'btnCancel');

      // The device is read from the INI file at every card: a relative one is refused, named, and
      // nothing reaches the line.
      const iniText = readFileSync(ini, 'utf8');
      writeFileSync(ini, iniText.replace(/^Device=.*$/m, 'Device=ttyUSB0'));
      const misnamed = await openFromMenu('mTesaHT28', 'mTesaCardInfo', 'TTesaCardInfo');
      await misnamed.locator('[data-name="btnOk"]').click();
      const badDevice = await message();
      writeFileSync(ini, iniText);
      assert.equal(badDevice.kind, 'error');
      assert.match(badDevice.text, /\[Tesa\]/);
      assert.match(badDevice.text, /ttyUSB0/);
      assert.match(badDevice.text, rtl ? /مسارا كاملا/ : /must be a full path/);
      assert.deepEqual(encoder.taken(), []);
      await closeForm(misnamed, 'btnCancel');

      // The check-out card while the stay is open; its form closes.
      const out = await openFromMenu('mTesaHT28', 'mTesaCheckOut', 'TTesaCheckOut');
      await typeRoom(out, unit);
      await guestShown(out, guest);
      const co = await requested(out, 'check-out card');
      assert.deepEqual(co.fields, ['CO', '0', unit]);
      await out.waitFor({ state: 'detached' });

      // The guest checks out from the board; a stay paid in full prints its invoice at once.
      await tileOf(unit).click({ button: 'right' });
      await unitMenu.locator('[data-name="opCheckOut"]').click();
      const checkOut = page.locator('[data-form="TCheckOut"]');
      await checkOut.waitFor();
      await checkOut.locator('[data-name="btnOk"]').click();
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.first().waitFor();
      await checkOut.waitFor({ state: 'detached' });
      await closeViewers(page);
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && /st-(0|3)\b/.test(t.className)), unit);

      // The freed unit has no guest: no check-out card is sent for it.
      const late = await openFromMenu('mTesaHT28', 'mTesaCheckOut', 'TTesaCheckOut');
      await typeRoom(late, unit);
      await late.locator('[data-name="btnOk"]').click();
      assert.deepEqual(await message(), {
        kind: 'error',
        text: rtl ? 'إسم النزيل غير صحيح أو أن الغرفة الأولى ليست مؤجرة.' : 'Incorrect guest name or the first room is not occupied.',
      });
      assert.deepEqual(encoder.taken(), []);
      await closeForm(late, 'btnCancel');
      await noMessage('the round');
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    // Seen meem alif lam meem in Windows-1256, then the Latin name in capitals.
    await round('en', 'سالم Ali', '1098765021', 'd3c7e1e320414c49');
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    // Feh heh dal, space, noon alif sad reh.
    await round('ar', 'فهد ناصر', '2098765021', 'dde5cf20e4c7d5d1');
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'tesa-cards-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
