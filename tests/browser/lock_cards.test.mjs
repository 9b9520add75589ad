// Key cards on the Temic and ZK encoders, end to end, in English and in Arabic. The program INI
// file of the start folder names the fake drivers built in the tree (VW_FAKE_TEMIC, VW_FAKE_ZK),
// which append every call they get to a log file; the test reads those lines back. A guest checks
// in on a free unit through the rent form; on the Temic form the clerk writes a guest card and a
// second card for the same stay, on the ZK form a guest card for the unit and its copy; the guest
// checks out from the board, then the Temic form's "Terminate Old" card and the ZK check-out card
// shut the room again, and a ZK guest card for the freed unit is refused. Between the rounds the
// general settings move the ZK encoder to a serial port, which the next requests open. Every result
// shows its message in the browser. Run by CTest (browser_lock_cards) or by hand:
// VW_SERVER=build/.../src/VireltanWeb VW_FAKE_TEMIC=.../libfake_temic.so VW_FAKE_ZK=.../libfake_zk.so \
//   node tests/browser/lock_cards.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, closeViewers, consoleError, expectInside, launchChromium, loginToDemo, makeStartFolder, newGuestOf, settled,
  startServer, stopServer, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();
const temicDriver = process.env.VW_FAKE_TEMIC;
const zkDriver = process.env.VW_FAKE_ZK;
if (!temicDriver || !existsSync(temicDriver) || !zkDriver || !existsSync(zkDriver)) {
  console.log('skipped: the fake Temic or ZK driver is missing (VW_FAKE_TEMIC, VW_FAKE_ZK)');
  process.exit(77);
}

// The hotel's own codes, to see that the INI file's values reach the card.
const systemCode = '5A17C3E9';
const hotelCode = '42';

// The start folder's program INI file names both drivers, and the drivers their log files; the
// server is started after both are in place.
async function openServer() {
  const work = mkdtempSync(path.join(tmpdir(), 'vw-lockcards-'));
  const start = makeStartFolder(root, work);
  const logs = { temic: path.join(work, 'temic.log'), zk: path.join(work, 'zk.log') };
  writeFileSync(path.join(start, 'VireltanWeb.ini'), [
    '[Temic]', `Library=${path.resolve(temicDriver)}`, `SystemCode=${systemCode}`, `HotelCode=${hotelCode}`,
    '[ZK]', `DriverPath=${path.resolve(zkDriver)}`, ''].join('\n'));
  process.env.FAKE_TEMIC_LOG = logs.temic;
  process.env.FAKE_ZK_LOG = logs.zk;
  const { proc, port: portPromise } = startServer(tools.serverBin, start);
  let context;
  const close = async () => {
    if (context) await context.close();
    await stopServer(proc);
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const port = await portPromise;
    context = await launchChromium(tools.chromium, tools.chromiumBin, path.join(work, 'profile'));
    const page = context.pages()[0] || await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    page.on('console', m => { if (m.type() === 'error') errors.push(consoleError(m)); });
    return { start, port, page, errors, logs, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// The building and floor of a unit in the demo database of the start folder.
function unitPlace(start, unit) {
  const out = execFileSync('python3', ['-c', `
import glob, sqlite3, sys
for p in glob.glob(sys.argv[1] + '/files/Data/*.db'):
    for b, f in sqlite3.connect(p).execute("SELECT BuildNo, FloorNo FROM Units WHERE Unit_id = ?", (sys.argv[2],)):
        print(b or 0, f or 0)
`, start, unit], { encoding: 'utf8' });
  const [build, floor] = out.trim().split(/\s+/).map(Number);
  return [build, floor];
}

// The lines a driver has logged since the last call of taken().
function driverLog(file) {
  let seen = 0;
  return {
    taken() {
      const lines = existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
      const fresh = lines.slice(seen);
      seen = lines.length;
      return fresh;
    },
  };
}

test('Temic and ZK key cards: guest card and copy for a checked-in guest, cancelled at the check-out', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, logs, close } = await openServer();
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const input = (form, name) => form.locator(`[data-name="${name}"] input:not(.vw-date-pick)`);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const tileOf = unit => page.locator('[data-name^="Unit_"]', { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) });
    const unitMenu = page.locator('.vw-menu[data-name="opMenu"]');
    const temicLog = driverLog(logs.temic);
    const zkLog = driverLog(logs.zk);

    // The message box that answers an action: its kind and text; it is closed, and what the action sent is
    // answered to its end.
    const message = async shotName => {
      const box = page.locator('.vw-message').last();
      await box.waitFor();
      if (shotName) await shot(shotName);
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

    const round = async (lang, guest, idNumber, zkPort = 0, zkBaud = 9600) => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      const [unit, freeUnit] = await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').allInnerTexts();

      // The guest checks in, the whole stay paid; the rent form gives the stay's end.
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
      const dateOut = await input(rent, 'xDate_out').inputValue();
      const timeOut = await input(rent, 'xTime_out').inputValue();
      await closeForm(rent, 'btnClose');
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && t.classList.contains('st-1')), unit);
      const [y, m, d] = dateOut.split('-');
      const hhmm = timeOut.replace(':', '');

      // Temic: the clerk types the card's number and the stay's end; the library gets every value
      // in its order, the card codes from the INI file, the start of validity as the form gives it.
      const temic = await openFromMenu('mTemicLock', 'mTemicHotelLock', 'TRFT20DPForm');
      if (rtl) assert.equal(await temic.evaluate(f => getComputedStyle(f).direction), 'rtl');
      assert.equal(await input(temic, 'EditSystemCode').inputValue(), systemCode);
      const keyCard = (cardNo, pass, terminateOld) => `KeyCard(1,${cardNo},4,1,3C71E5B20D4A,${systemCode},${hotelCode},` +
        `${pass},82889798288,18-05-27,00:00:00,${y.slice(2)}-${m}-${d},${timeOut}:00,3,1,0,1,0,255,255,255,0,0,` +
        `${terminateOld},255)`;
      const writeTemic = async (form, cardNo, shotName) => {
        await input(form, 'EditCardNo').fill(String(cardNo));
        await input(form, 'DTPSDOut').fill(`${d}-${m}-${y}`);
        await input(form, 'DTPSDOut').press('Tab');
        await input(form, 'DTPSTOut').fill(timeOut);
        await form.locator('[data-name="btnGuestCard"]').click();
        return message(shotName);
      };
      const done = rtl ? 'تمت العملية' : 'Proccess Done';
      assert.deepEqual(await writeTemic(temic, 301, `lock-cards-${lang}-temic-done.png`), { kind: 'info', text: done });
      // The copy: a second card of the same stay.
      assert.deepEqual(await writeTemic(temic, 302), { kind: 'info', text: done });
      assert.deepEqual(temicLog.taken(), [keyCard(301, '907634', 0), keyCard(302, '907634', 0)]);
      await page.mouse.move(0, 0);
      await expectInside(temic, 'Temic form');
      await shot(`lock-cards-${lang}-temic.png`);
      await closeForm(temic, 'btnClose');

      // ZK: the guest card of the unit; the form finds the guest and the unit's building and floor.
      const zk = await openFromMenu('mZkLock', 'mZkNewCard', 'TZKManCard');
      if (rtl) assert.equal(await zk.evaluate(f => getComputedStyle(f).direction), 'rtl');
      const kinds = zk.locator('[data-name="rgCardType"] input[type="radio"]');
      assert.ok(await kinds.nth(7).isChecked(), 'the guest card is chosen at the start');
      const [build, floor] = unitPlace(start, unit);
      const hex = n => n.toString(16).toUpperCase();
      const end = `${y}${m}${d}${Number(hhmm)}`;
      const zkOpen = `OpenPort(${zkPort},${zkBaud},1)`, zkClose = `ClosePort(${zkPort})`;
      const zkWrite = (type, data) => [zkOpen, `WriteCard(${type},66,${end},${data},${data.length},1)`, zkClose];
      const guestData = `${hex(build)}${hex(floor)}${hex(Number(unit))}10`;
      if (rtl) {
        // The picker offers the rented units only: the guest's, never a free one.
        await zk.locator('[data-name="btnRoom1"]').click();
        const picker = page.locator('[data-form="TSelectUnit"]');
        await picker.waitFor();
        const offered = await picker.locator('[data-name="cbUnits"] option').allInnerTexts();
        const code = t => t.split(':')[0].trim();
        assert.ok(offered.some(t => code(t) === unit), `${unit} is offered: ${offered}`);
        assert.ok(!offered.some(t => code(t) === freeUnit), `the free unit ${freeUnit} is not offered`);
        await picker.locator('[data-name="cbUnits"] select').selectOption({ index: offered.findIndex(t => code(t) === unit) });
        await closeForm(picker, 'btnOk');
        assert.equal(await input(zk, 'Room1').inputValue(), unit);
      } else {
        await input(zk, 'Room1').fill(unit);
        await input(zk, 'Room1').press('Tab');
      }
      // The guest, the building and the floor come in one answer.
      await waitForValue(() => input(zk, 'GuestName').inputValue(), guest, 'the unit\'s guest is found');
      assert.equal(await input(zk, 'build_no').inputValue(), String(build));
      assert.equal(await input(zk, 'Floor_no').inputValue(), String(floor));
      await input(zk, 'DateEnd').fill(`${d}-${m}-${y}`);
      await input(zk, 'DateEnd').press('Tab');
      await input(zk, 'TimeEnd').fill(timeOut);
      const zkDone = { kind: 'info', text: rtl ? 'تمت العملية بنجاح' : 'Operation done' };
      const zkOk = async () => {
        await zk.locator('[data-name="btnOk"]').click();
        return message();
      };
      assert.deepEqual(await zkOk(), zkDone);
      // The copy: the same card again, for the guest's second key.
      assert.deepEqual(await zkOk(), zkDone);
      assert.deepEqual(zkLog.taken(), [...zkWrite(6, guestData), ...zkWrite(6, guestData)]);
      await page.mouse.move(0, 0);
      await expectInside(zk, 'ZK form');
      await shot(`lock-cards-${lang}-zk.png`);
      await closeForm(zk, 'btnCancel');

      // The guest checks out from the board.
      await tileOf(unit).click({ button: 'right' });
      await unitMenu.locator('[data-name="opCheckOut"]').click();
      const out = page.locator('[data-form="TCheckOut"]');
      await out.waitFor();
      await out.locator('[data-name="btnOk"]').click();
      // A stay paid in full prints its invoice at once.
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.first().waitFor();
      await out.waitFor({ state: 'detached' });
      await closeViewers(page);
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && /st-(0|3)\b/.test(t.className)), unit);

      // Temic: a card that terminates the earlier ones carries a pass made from this moment,
      // which the form shows; without the system code nothing is sent; a card is read.
      const temic2 = await openFromMenu('mTemicLock', 'mTemicHotelLock', 'TRFT20DPForm');
      await input(temic2, 'EditSystemCode').fill('');
      await temic2.locator('[data-name="btnGuestCard"]').click();
      assert.deepEqual(await message(), { kind: 'info', text: rtl ? 'خطأ في كود الفندق أو كود النظام !' : 'Hotel code or system code error !' });
      assert.deepEqual(temicLog.taken(), []);
      await input(temic2, 'EditSystemCode').fill(systemCode);
      await temic2.locator('[data-name="CheckBoxTerminateOld"] input').check();
      assert.deepEqual(await writeTemic(temic2, 303), { kind: 'info', text: done });
      const pass = await input(temic2, 'EditPass').inputValue();
      assert.deepEqual(temicLog.taken(), [keyCard(303, pass, 1)]);
      // The pass holds today's date: month in bits 14-17, day in bits 9-13, the year term above.
      const today = new Date();
      const bits = parseInt(pass, 16);
      assert.deepEqual([bits >> 18, (bits >> 14) & 15, (bits >> 9) & 31],
        [((today.getFullYear() - 8) % 1000) % 63, today.getMonth() + 1, today.getDate()], `the pass ${pass}`);
      await temic2.locator('[data-name="btnReadCard"]').click();
      assert.deepEqual(await message(), { kind: 'info', text: rtl ? 'تمت القراءة : 0' : 'Done : 0' });
      assert.deepEqual(temicLog.taken(), [`ReadMessage(1,4,1,3C71E5B20D4A,${systemCode})`]);
      await closeForm(temic2, 'btnClose');

      // ZK: the freed unit has no guest, so no guest card; the check-out card shuts its lock, and a
      // card is cleared.
      const zk2 = await openFromMenu('mZkLock', 'mZkNewCard', 'TZKManCard');
      await input(zk2, 'Room1').fill(unit);
      await input(zk2, 'Room1').press('Tab');
      await zk2.locator('[data-name="btnOk"]').click();
      assert.deepEqual(await message(`lock-cards-${lang}-zk-refused.png`), { kind: 'error', text: rtl ? 'إسم النزيل غير صحيح أو أن الغرفة الأولى ليست مؤجرة.' : 'Incorrect guest name or the first room is not occupied.' });
      assert.equal(await input(zk2, 'GuestName').inputValue(), '');
      await settled(page, () => zk2.locator('[data-name="rgCardType"] input[type="radio"]').nth(8).check());
      await zk2.locator('[data-name="G1"]').waitFor({ state: 'hidden' });
      assert.ok(await zk2.locator('[data-name="G2"]').isVisible(), 'the validity is asked');
      await input(zk2, 'DateEnd').fill(`${d}-${m}-${y}`);
      await input(zk2, 'DateEnd').press('Tab');
      await input(zk2, 'TimeEnd').fill(timeOut);
      await zk2.locator('[data-name="btnOk"]').click();
      assert.deepEqual(await message(), zkDone);
      await zk2.locator('[data-name="btnClear"]').click();
      assert.deepEqual(await message(), zkDone);
      assert.deepEqual(zkLog.taken(), [...zkWrite(7, ''), zkOpen, 'ClearCard(1,1)', 'ClearCard(2,1)', zkClose]);
      await page.mouse.move(0, 0);
      await expectInside(zk2, 'ZK form');
      await shot(`lock-cards-${lang}-zk-checkout.png`);
      await closeForm(zk2, 'btnCancel');
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await round('en', 'Card Guest', '1098765011');

    // The hotel moves its ZK encoder to the third serial port at 19200 baud in the general settings;
    // the next requests open that port.
    await named('btnc_Systemcontrol').click();
    await page.locator('.vw-menu[data-name="pmSystemcontrol"] .vw-menu-item[data-name="mGeneralSetting"]').click();
    const settings = page.locator('[data-form="TSettingsGeneral"]');
    await settings.waitFor();
    await settings.locator('[data-name="tsZK:tab"]').click();
    await settings.locator('[data-name="rgZkConn"] input[type="radio"]').nth(1).check();
    await settings.locator('[data-name="rgZkCom"] input[type="radio"]').nth(2).check();
    await settings.locator('[data-name="cbZkBaud"] select').selectOption('19200');
    await shot('lock-cards-en-zk-settings.png');
    await settings.locator('[data-name="btnOk"]').click();
    await settings.waitFor({ state: 'detached' });
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await round('ar', 'نزيل البطاقة', '2098765011', 3, 19200);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'lock-cards-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
