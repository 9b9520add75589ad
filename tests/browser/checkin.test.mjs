// End to end: a check-in at the desk of the demo hotel, in English and in Arabic. From the board's
// unit menu on a free unit the clerk opens the rent form, enters a new guest with an Arabic name,
// takes part of the stay in cash through the payment dialog and saves: the receipt of that payment
// prints and the collection voucher opens for the rest, its cheque and card boxes following the pay
// method as it is picked; its save prints its receipt (a PDF whose text is checked), the rent form
// shows the bill's dues after it, and the tile turns occupied with the guest in its hover panel.
// Before that, a rent form closed over a typed stay asks "Save changes?" and keeps or drops it. The collection leaves 50 unpaid: the same guest then
// checks out from the unit menu (whose Suite box, in a disabled panel, looks disabled and takes no
// tick), pays the rest through the collection voucher that the check-out
// opens, the receipt and the stay invoice print (the invoice's text is checked), and the tile turns
// free or preparing as the hotel's settings say. A second road checks a guest in, saves with F12 the
// adults just typed in Edit Rent (the box still in focus), then moves the guest to another free unit
// from the unit menu's Change Room: the same unit is refused, the move is confirmed and
// both tiles follow; on the new unit a service raises the bill's dues by its amount and tax, an
// attendant is added, a damage is recorded against the deposit (the insurance cash book on), the
// rent contract prints the guest, the unit and the attendant, and the check-out asks what its summary
// said and leaves the guest's ledger settled. A guest of the sample hotel who leaves before the booked
// day out is asked, in the check-out's voucher, what the nights used leave (dues, or a pay-back), and the
// voucher's balance boxes show that figure, not the booked stay's. Where room prices include their taxes,
// the check-in, Edit Rent and Change Room show and take the price, and a move keeps it (the bill stores
// the price × nights). Run by CTest (browser_checkin) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/checkin.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  allowInsuranceCashBook, answered, browserTools, changeDemoDatabase, checkInPaidGuest, closeViewers, confirmChangeRoom,
  deskTools, expectInside, inBothLanguages, loginToDemo, newGuestOf, notANumberText, notNumbers, openBrowser, pickNewUnit,
  readDemoDatabase, settled, tileOf as tileOfUnit, tilesAre as tilesAreOn, typeKeys, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('check-in and check-out: rent form, payment, voucher, receipt, occupied tile, check-out, invoice, freed tile', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-checkin-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const tileOf = unit => tileOfUnit(page, unit);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const input = (form, name) => form.locator(`[data-name="${name}"] input`);
    // The text of a viewer's PDF, kept in the out folder; joined Arabic letters can come apart into
    // pieces in the extracted text, so it is compared without spaces.
    const pdfText = async (viewer, name) => {
      const src = await viewer.locator('iframe').getAttribute('src');
      const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
      assert.equal(pdf.status(), 200);
      const file = path.join(outDir, name);
      writeFileSync(file, await pdf.body());
      return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f\u202a-\u202e]+/g, '');
    };
    // A balance reads "12.50 Debitor" or "12.50 Creditor" (Arabic: مدين, دائن).
    const balance = text => {
      const m = /([\d,]+(?:\.\d+)?)\s*(\S*)/.exec(text.trim());
      if (!m) return 0;
      const v = Number(m[1].replace(/,/g, ''));
      return /Creditor|دائن/.test(m[2]) ? -v : v;
    };
    const answer = async (text, result) => {
      const box = page.locator('.vw-message').last();
      await box.waitFor();
      assert.match(await box.innerText(), text);
      await box.locator(`button[data-result="${result}"]`).click();
      await box.waitFor({ state: 'detached' });
    };

    const round = async (lang, unit, guest) => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      // The first free unit of the board when none is named.
      unit ??= await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').first().innerText();
      const tile = tileOf(unit);
      assert.ok(await tile.evaluate(t => t.classList.contains('st-0')), `${unit} is free`);

      // The unit menu's Check in opens the rent form of the unit. A stay typed and then closed is not
      // dropped without a question: Cancel keeps it, No drops it.
      const menu = page.locator('.vw-menu[data-name="opMenu"]');
      const rent = page.locator('[data-form="TRenTuniEdit"]');
      const saveChanges = rtl ? /هل تريد حفظ التغييرات؟/ : /Save changes\?/;
      await tile.click({ button: 'right' });
      await menu.locator('[data-name="opCheckIn"]').click();
      await rent.waitFor();
      await input(rent, 'xFreq').fill('2');
      await input(rent, 'xFreq').press('Tab');
      await rent.locator('[data-name="btnClose"]').click();
      await page.locator('.vw-message').last().waitFor();
      await shot(`checkin-${lang}-save-changes.png`);
      // The answer takes its time to reach a busy server: Close clicked again meanwhile is a new act,
      // not a second click of the one answered, and asks again once the Cancel is known.
      const slowAnswer = async route => {
        if (/"event":"dialog"/.test(route.request().postData() || '')) await new Promise(r => setTimeout(r, 1500));
        await route.continue();
      };
      await page.route('**/api/event', slowAnswer);
      await answer(saveChanges, 2);
      // The box goes at the click; the question asked again is the server's word on Cancel.
      await rent.locator('[data-name="btnClose"]').click();
      await page.locator('.vw-message').last().waitFor();
      await page.unroute('**/api/event', slowAnswer);
      assert.equal(await input(rent, 'xFreq').inputValue(), '2', 'Cancel keeps what was typed');
      await answer(saveChanges, 7);
      await rent.waitFor({ state: 'detached' });
      await tile.click({ button: 'right' });
      await menu.locator('[data-name="opCheckIn"]').click();
      await rent.waitFor();
      assert.equal(await input(rent, 'xUnit_id').inputValue(), unit);
      if (rtl) assert.equal(await rent.evaluate(f => getComputedStyle(f).direction), 'rtl');

      // A new guest from the form's own button.
      await rent.locator('[data-name="btnCustNew"]').click();
      const cust = page.locator('[data-form="TCusTuniEdit"]');
      await cust.waitFor();
      await input(cust, 'xCust_name').fill(guest);
      const idType = cust.locator('[data-name="cbID_type"] select');
      await idType.selectOption({ index: 1 });
      await input(cust, 'xID_number').fill(rtl ? '2098765432' : '1098765432');
      await cust.locator('[data-name="btnSave"]').click();
      await cust.locator('[data-name="btnSave"] button:disabled, [data-name="btnSave"]:disabled').first().waitFor();
      await cust.locator('[data-name="btnClose"]').click();
      await cust.waitFor({ state: 'detached' });
      await assert.doesNotReject(rent.locator('[data-name="lblCustName"]', { hasText: guest }).waitFor());

      // For two nights the tax boxes show the two nights' taxes: with the cost they make the dues beside them.
      const amount = async name => Number((await input(rent, name).inputValue()).replace(/,/g, ''));
      // The cost of n nights comes in one answer with their taxes and dues.
      const setNights = async n => {
        const rate = await amount('xRate');
        await input(rent, 'xFreq').fill(String(n));
        await input(rent, 'xFreq').press('Tab');
        await waitForValue(() => amount('xCost'), cost => Math.abs(cost - n * rate) < 0.01, `the cost of ${n} nights at ${rate}`);
      };
      await setNights(2);
      const charges = await amount('xCost') + await amount('xAdded_Tax_amount') + await amount('xAdded_Tax_amount2') +
        await amount('xTax_Balady_amount');
      assert.ok(Math.abs(charges - await amount('xBill_dues')) < 0.51, `the cost and its taxes make the dues (${charges})`);
      await shot(`checkin-${lang}-two-nights.png`);
      await setNights(1);

      // Part of the stay in cash through the payment dialog.
      await rent.locator('[data-name="btn_Pay"]').click();
      const cri = page.locator('[data-form="TVoucherCri"]');
      await cri.waitFor();
      const proposed = Number(await input(cri, 'xPayedAmount').inputValue());
      assert.ok(proposed > 100, `the dialog proposes the stay's amount (${proposed})`);
      await input(cri, 'xPayedAmount').fill('100');
      await expectInside(cri, 'payment dialog');
      await shot(`checkin-${lang}-payment.png`);
      await cri.locator('[data-name="btnOk"]').click();
      await cri.waitFor({ state: 'detached' });
      assert.equal(Number(await input(rent, 'xPayedAmount').inputValue()), 100);
      await expectInside(rent, 'rent form');
      await shot(`checkin-${lang}-rent.png`);

      // Save: the payment's receipt prints, and the collection voucher opens for what is still due.
      await rent.locator('[data-name="btnSave"]').click();
      const voucher = page.locator('[data-form="TVoucherCollect"]');
      await voucher.waitFor();
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.first().waitFor();
      // The viewer is left to finish its document: Chromium reports a load cut by a close as an error.
      await viewer.first().locator('iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
      const paidText = await pdfText(viewer.first(), `checkin-${lang}-payment-receipt.pdf`);
      assert.ok(paidText.includes(rtl ? 'سندقبض' : 'RECEIPTVOUCHER'), 'the payment\'s receipt says what it is');
      assert.ok(paidText.includes(guest.replace(/ /g, '')), 'the payment\'s receipt names the guest');
      assert.ok(paidText.includes('100.00'), 'the payment\'s receipt prints 100.00');

      // The cheque and card boxes follow the pay method as it is picked, once the pick is answered.
      const payMethod = voucher.locator('[data-name="xPayMethod"] select');
      const pick = method => answered(page, voucher.locator('[data-name="xPayMethod"]'), () => payMethod.selectOption(method));
      const writable = (name, yes) => page.waitForFunction(([n, y]) =>
        document.querySelector(`[data-form="TVoucherCollect"] [data-name="${n}"] input`)?.readOnly === !y, [name, yes]);
      await pick('1');
      await writable('xCheck_id', true);
      assert.equal(await voucher.locator('[data-name="cmdb_Bank"] select').isDisabled(), false, 'a cheque names its bank');
      assert.equal(await voucher.locator('[data-name="cmdb_Cardtype"] select').isDisabled(), true);
      await shot(`checkin-${lang}-voucher-cheque.png`);
      await pick('2');
      await page.waitForFunction(() => !document.querySelector('[data-form="TVoucherCollect"] [data-name="cmdb_Cardtype"] select')?.disabled);
      assert.equal(await voucher.locator('[data-name="cmdb_Bank"] select').isDisabled(), true, 'a card names no bank');
      await pick('0');
      await writable('xCheck_id', false);
      const rest = Number(await input(voucher, 'xCredits').inputValue());
      assert.ok(rest > 50 && Math.abs(rest - (proposed - 100)) < 0.01, `the rest is proposed (${rest} of ${proposed})`);
      // 50 is left for the check-out.
      const dues = Math.round((rest - 50) * 100) / 100;
      await input(voucher, 'xCredits').fill(String(dues));
      await expectInside(voucher, 'voucher');
      await shot(`checkin-${lang}-voucher.png`);

      // Its save prints its receipt.
      await voucher.locator('[data-name="btnSave"]').click();
      await page.waitForFunction(() => document.querySelectorAll('[data-form="TFormUrlView"]').length === 2);
      await viewer.last().locator('iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
      const text = await pdfText(viewer.last(), `checkin-${lang}-receipt.pdf`);
      assert.ok(text.includes(rtl ? 'سندقبض' : 'RECEIPTVOUCHER'), 'the receipt says what it is');
      assert.ok(text.includes(guest.replace(/ /g, '')), 'the guest is named');
      assert.ok(text.includes(dues.toFixed(2)), `the amount ${dues.toFixed(2)} is printed`);
      await closeViewers(page);
      await voucher.waitFor({ state: 'detached' });
      // Without the tourism link the rent form stays open on the saved stay, showing the dues the
      // voucher left.
      assert.ok(Number(await input(rent, 'xBill_id').inputValue()) > 0, 'the stay has its bill');
      await waitForValue(async () => balance(await input(rent, 'xBill_dues').inputValue()), 50, 'the bill\'s dues after the voucher');
      await expectInside(rent, 'rent form after the voucher');
      await shot(`checkin-${lang}-rent-after-voucher.png`);
      await rent.locator('[data-name="btnClose"]').click();
      await rent.waitFor({ state: 'detached' });

      // The tile is occupied and its hover panel names the guest.
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && t.classList.contains('st-1')), unit);
      await tile.hover();
      const panel = named('HinTUniPanel');
      await panel.waitFor({ state: 'visible' });
      assert.match(await panel.innerText(), new RegExp(guest));
      await shot(`checkin-${lang}-tile.png`);

      // The guest leaves: the unit menu's Check Out opens the check-out form of the stay.
      await page.mouse.move(0, 0);
      await tile.click({ button: 'right' });
      await menu.locator('[data-name="opCheckOut"]').click();
      const out = page.locator('[data-form="TCheckOut"]');
      await out.waitFor();
      assert.equal(await input(out, 'xUnit_id').inputValue(), unit);
      assert.match(await input(out, 'xCustName').inputValue(), new RegExp(guest));
      assert.equal(Number((await named('xTotalDue_').innerText()).replace(/,/g, '')), 50, 'the summary shows what is left');
      if (rtl) assert.equal(await out.evaluate(f => getComputedStyle(f).direction), 'rtl');
      await expectInside(out, 'check-out form');
      await shot(`checkout-${lang}-form.png`);
      // The Suite box sits in a disabled panel: it looks disabled, and a click on it ticks nothing.
      const suite = out.locator('[data-name="chIs_Suite"]');
      assert.ok(Number(await suite.evaluate(e => getComputedStyle(e).opacity)) < 1, `the Suite box looks disabled [${lang}]`);
      const suiteBox = suite.locator('input');
      const ticked = await suiteBox.isChecked();
      const at = await suiteBox.boundingBox();
      await page.mouse.click(at.x + at.width / 2, at.y + at.height / 2);
      assert.equal(await suiteBox.isChecked(), ticked, `a click on the disabled Suite box ticks nothing [${lang}]`);

      // Ok: the collection voucher proposes the rest; its save closes the stay.
      await out.locator('[data-name="btnOk"]').click();
      const last = page.locator('[data-form="TVoucherCollect"]');
      await last.waitFor();
      assert.equal(Number(await input(last, 'xCredits').inputValue()), 50);
      await shot(`checkout-${lang}-voucher.png`);
      await last.locator('[data-name="btnSave"]').click();
      // The receipt, then the stay invoice.
      await page.waitForFunction(() => document.querySelectorAll('[data-form="TFormUrlView"]').length === 2);
      await out.waitFor({ state: 'detached' });
      const invoiceSrc = await viewer.last().locator('iframe').getAttribute('src');
      const invoice = await page.context().request.get(new URL(invoiceSrc, `http://127.0.0.1:${port}/`).href);
      assert.equal(invoice.status(), 200);
      const invoiceFile = path.join(outDir, `checkout-${lang}-invoice.pdf`);
      writeFileSync(invoiceFile, await invoice.body());
      const invoiceText = execFileSync('pdftotext', ['-layout', invoiceFile, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f\u202a-\u202e]+/g, '');
      assert.ok(invoiceText.includes(guest.replace(/ /g, '')), 'the invoice names the guest');
      assert.ok(invoiceText.includes(unit), 'the invoice names the unit');
      await closeViewers(page);
      // The unit is free, or being prepared for the next guest.
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && (t.classList.contains('st-0') || t.classList.contains('st-3'))), unit);
      await shot(`checkout-${lang}-tile.png`);

      // Housekeeping sees what the board shows: a unit left to be prepared is dirty.
      const preparing = await tile.evaluate(t => t.classList.contains('st-3'));
      await named('btnc_Transactions').click();
      await page.locator('.vw-menu[data-name="pmTransactions"] [data-name="mHouseKeepingManagement"]').click();
      const keeping = page.locator('[data-form="THouseKeepingManager"]');
      await keeping.waitFor();
      await input(keeping, 'XUnit_ID').fill(unit);
      await keeping.locator('[data-name="btnSearch"]').click();
      const listed = keeping.locator('[data-name="G2"] tbody tr');
      await listed.first().waitFor();
      assert.equal(await listed.count(), 1);
      const cells = (await listed.first().locator('td').allInnerTexts()).map(c => c.trim());
      assert.ok(cells.includes(unit), `housekeeping lists ${unit}: ${cells}`);
      if (preparing) assert.ok(cells.some(c => /^(Dirty|غير نظيفة)$/.test(c)), `${unit} is dirty after the check-out: ${cells}`);
      await shot(`checkout-${lang}-housekeeping.png`);
      await keeping.locator('[data-name="btnClose"]').click();
      await keeping.waitFor({ state: 'detached' });
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await round('en', '101', 'سالم عبدالله');
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await round('ar', null, 'فهد ناصر');
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'checkin-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

test('change of room and the stay on the new unit: both tiles follow, a service raises the dues with its tax, an attendant, a damage against the deposit, the rent contract', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-chroom-');
  try {
    mkdirSync(outDir, { recursive: true });
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const input = (form, name) => form.locator(`[data-name="${name}"] input`);
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    const tileOf = unit => tileOfUnit(page, unit);
    const tilesAre = (from, to) => tilesAreOn(page, from, to);

    const round = async (lang, guest, idNumber) => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      const [from, to] = await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').allInnerTexts();
      assert.ok(from && to, 'two free units');

      // A guest checked in on the first free unit, the whole stay paid.
      await checkInPaidGuest(page, from, guest, idNumber);
      await tilesAre(to, from);

      // Edit Rent saves with F12 what was just typed, the box still holding the focus.
      const rent = page.locator('[data-form="TRenTuniEdit"]');
      const editRent = async () => {
        await tileOf(from).click({ button: 'right' });
        await menu.locator('[data-name="opEditRent"]').click();
        await rent.waitFor();
      };
      await editRent();
      await input(rent, 'xSCTH_totalAdults').fill('2');
      await input(rent, 'xSCTH_totalAdults').press('F12');
      // Close goes after the save; an unsaved stay would make it ask instead.
      await rent.locator('[data-name="btnClose"]').click();
      await rent.waitFor({ state: 'detached' });
      await editRent();
      await waitForValue(() => input(rent, 'xSCTH_totalAdults').inputValue(), '2', 'the adults typed before F12 are stored');
      await rent.locator('[data-name="btnClose"]').click();
      await rent.waitFor({ state: 'detached' });

      const rows = f => f.locator('[data-name="G"] tbody tr');
      // A saved row: Add shows the new row at once, so the count alone would not wait for the save;
      // the form's Save button goes off when the row is stored.
      const rowAdded = async (name, k) => {
        const f = page.locator(`[data-form="${name}"]`);
        await f.locator('[data-name="btnSave"] button:disabled, [data-name="btnSave"]:disabled').first().waitFor();
        await waitForValue(() => rows(f).count(), k + 1, `${name}: one row more`);
      };
      const added = f => f.locator('[data-name="btnAdd"] button:disabled, [data-name="btnAdd"]:disabled').first().waitFor();
      // A service of qty at cost on the unit's stay; the services form stays open.
      const addService = async (unit, qty, cost) => {
        await tileOf(unit).click({ button: 'right' });
        await settled(page, () => menu.locator('[data-name="opServices"]').click());
        const services = page.locator('[data-form="TRentServices"]');
        await services.waitFor();
        const servicesBefore = await rows(services).count();
        await services.locator('[data-name="btnAdd"]').click();
        // Add goes off once the new row is there; its defaults would blank a service picked before.
        await added(services);
        const service = services.locator('[data-name="xService"] select');
        // The new row's defaults and the picked service's own quantity and price come back from the
        // server and may land after the picking and typing on a loaded machine: do both again until the
        // boxes hold them.
        const typed = async () => await service.evaluate(e => e.selectedIndex) === 1 &&
          parseFloat(await input(services, 'xQty').inputValue()) === qty &&
          parseFloat((await input(services, 'xCost').inputValue()).replace(/,/g, '')) === cost;
        for (let i = 0; i < 20; i++) {
          if (await service.evaluate(e => e.selectedIndex) !== 1) await service.selectOption({ index: 1 });
          await input(services, 'xQty').fill(String(qty));
          await input(services, 'xCost').fill(String(cost));
          await input(services, 'xCost').press('Tab');
          await page.waitForTimeout(300);
          if (await typed()) break;
        }
        assert.ok(await typed(), 'the service keeps the typed quantity and price');
        await services.locator('[data-name="btnSave"]').click();
        await rowAdded('TRentServices', servicesBefore);
        return services;
      };
      // A service on the room the guest leaves, which the check-out's summary counts with the new room's.
      const firstService = await addService(from, 1, 10);
      await firstService.locator('[data-name="btnClose"]').click();
      await firstService.waitFor({ state: 'detached' });

      // Change Room on the occupied tile: the stay being left above, the free units below.
      await tileOf(from).click({ button: 'right' });
      await menu.locator('[data-name="opChangeRoom"]').click();
      const form = page.locator('[data-form="TChangeRoom"]');
      await form.waitFor();
      assert.equal(await input(form, 'xUnit_id').inputValue(), from);
      assert.equal(await input(form, 'xCustName').inputValue(), guest);
      if (rtl) assert.equal(await form.evaluate(f => getComputedStyle(f).direction), 'rtl');
      const options = await form.locator('[data-name="xUnitID2"] datalist option').evaluateAll(o => o.map(x => x.value));
      assert.ok(!options.some(o => o.split(':')[0].trim() === from), 'the current unit is not offered');
      await input(form, 'xUnitID2').fill(from);
      await input(form, 'xUnitID2').press('Tab');
      const box = page.locator('.vw-message').last();
      await box.waitFor();
      assert.match(await box.innerText(), rtl ? /لا يمكن التغيير لنفس الغرفة/ : /Can't Change to the same unit/);
      await page.keyboard.press('Enter');
      await box.waitFor({ state: 'detached' }).catch(() => {});
      await pickNewUnit(form, to);
      await page.mouse.move(0, 0);
      await expectInside(form, 'change of room');
      await shot(`change-room-${lang}-form.png`);

      // Ok asks first; the move frees the old unit and rents the new one.
      await confirmChangeRoom(page, form, from, to, rtl ? /سيتم نقل النزيل/ : /Attempt to transfer the guest/);
      await tileOf(to).hover();
      const panel = page.locator('[data-name="HinTUniPanel"]');
      await panel.waitFor({ state: 'visible' });
      assert.match(await panel.innerText(), new RegExp(guest));
      await page.mouse.move(0, 0);
      await shot(`change-room-${lang}-tiles.png`);

      // The new unit's menu opens the stay's forms.
      // The form's rows and figures are read once the item is answered to its end.
      const open = async (item, name) => {
        await tileOf(to).click({ button: 'right' });
        await settled(page, () => menu.locator(`[data-name="${item}"]`).click());
        const f = page.locator(`[data-form="${name}"]`);
        await f.waitFor();
        if (rtl) assert.equal(await f.evaluate(x => getComputedStyle(x).direction), 'rtl');
        return f;
      };
      const closeForm = async f => {
        await f.locator('[data-name="btnClose"]').click();
        await f.waitFor({ state: 'detached' });
      };
      // A balance reads "12.50 Debitor" or "12.50 Creditor" (Arabic: مدين, دائن); none is zero.
      const balance = text => {
        const m = /([\d,]+(?:\.\d+)?)\s*(\S*)/.exec(text.trim());
        if (!m) return 0;
        const v = Number(m[1].replace(/,/g, ''));
        return /Creditor|دائن/.test(m[2]) ? -v : v;
      };
      const billDues = async () => {
        const rentForm = await open('opEditRent', 'TRenTuniEdit');
        assert.equal(await input(rentForm, 'xUnit_id').inputValue(), to);
        return [rentForm, balance(await input(rentForm, 'xBill_dues').inputValue())];
      };
      const guestBalance = async f => balance(await input(f, 'xCustBalance').inputValue());

      // A service on the bill: the dues grow by its amount and the value-added tax.
      const [rent0, dues0] = await billDues();
      await closeForm(rent0);
      const services = await addService(to, 2, 40);
      await page.mouse.move(0, 0);
      await expectInside(services, 'services');
      await shot(`change-room-${lang}-services.png`);
      await closeForm(services);
      const [rent1, dues1] = await billDues();
      assert.ok(Math.abs(dues1 - dues0 - 80 * 1.15) < 0.51, `the dues grow by 92 (${dues0} -> ${dues1})`);
      // The guest's ledger took the service with its tax: the guest owes what the bill asks.
      assert.equal(await guestBalance(rent1), dues1, 'the guest\'s balance is the bill\'s dues');
      const guestId = await input(rent1, 'xCust_id').inputValue();
      await closeForm(rent1);

      // An attendant of the guest, whom the contract names as the companion.
      const attendants = await open('opAttendants', 'TRentAttendants');
      const attendantsBefore = await rows(attendants).count();
      const attendant = rtl ? 'خالد سالم' : 'Ali Omar';
      await attendants.locator('[data-name="btnAdd"]').click();
      await added(attendants);
      await input(attendants, 'xAttend_name').fill(attendant);
      await input(attendants, 'xRelation_name').fill(rtl ? 'ابنه' : 'Son');
      await attendants.locator('[data-name="cbID_type"] select').selectOption({ index: 1 });
      await input(attendants, 'xID_number').fill(rtl ? '2098765002' : '1098765002');
      await input(attendants, 'xID_date').fill('15-3-2024');
      await input(attendants, 'xID_date').press('Tab');
      await attendants.locator('[data-name="btnSave"]').click();
      await rowAdded('TRentAttendants', attendantsBefore);
      assert.match(await attendants.locator('[data-name="G"]').innerText(), new RegExp(attendant));
      await page.mouse.move(0, 0);
      await expectInside(attendants, 'attendants');
      await shot(`change-room-${lang}-attendants.png`);
      await closeForm(attendants);

      // A damage comes out of the deposit: above it the form asks first, and the insurance balance follows.
      const damages = await open('opDamages', 'TRentDamages');
      const damagesBefore = await rows(damages).count();
      const insurance0 = balance(await damages.locator('[data-name="InsBalance"]').innerText());
      await damages.locator('[data-name="btnAdd"]').click();
      await added(damages);
      // As with the services: the new row's defaults may land after the typing on a loaded machine
      // (a quantity of "1.00" and a typed "1" made 1.001), so type again until the boxes hold it.
      const costType = damages.locator('[data-name="xCostType"] select');
      const damageTyped = async () => await costType.evaluate(e => e.selectedIndex) === 1 &&
        parseFloat(await input(damages, 'xQty').inputValue()) === 1 &&
        parseFloat((await input(damages, 'xCost').inputValue()).replace(/,/g, '')) === 35;
      for (let i = 0; i < 20; i++) {
        if (await costType.evaluate(e => e.selectedIndex) !== 1) await costType.selectOption({ index: 1 });
        await input(damages, 'xQty').fill('1');
        await input(damages, 'xCost').fill('35');
        await input(damages, 'xCost').press('Tab');
        await page.waitForTimeout(300);
        if (await damageTyped()) break;
      }
      assert.ok(await damageTyped(), 'the damage keeps the typed quantity and cost');
      await input(damages, 'xDescE').fill(rtl ? 'مرآة مكسورة' : 'Broken mirror');
      await input(damages, 'xDescE').press('Tab');
      await damages.locator('[data-name="btnSave"]').click();
      const question = page.locator('.vw-message').last();
      await question.waitFor();
      await question.locator('button').first().click();
      await rowAdded('TRentDamages', damagesBefore);
      await waitForValue(async () => balance(await damages.locator('[data-name="InsBalance"]').innerText()),
        v => Math.abs(v - insurance0 - 35) < 0.01, `the insurance balance grows by 35 from ${insurance0}`);
      await page.mouse.move(0, 0);
      await expectInside(damages, 'damages');
      await shot(`change-room-${lang}-damages.png`);
      await closeForm(damages);

      // The rent contract names the guest, the new unit and the attendant.
      const [rent2] = await billDues();
      await rent2.locator('[data-name="btnPrintContract"]').click();
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.waitFor();
      await shot(`change-room-${lang}-contract.png`);
      const src = await viewer.locator('iframe').getAttribute('src');
      const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
      assert.equal(pdf.status(), 200);
      const file = path.join(outDir, `change-room-${lang}-contract.pdf`);
      writeFileSync(file, await pdf.body());
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f\u202a-\u202e]+/g, '');
      assert.ok(text.includes(guest.replace(/ /g, '')), 'the contract names the guest');
      assert.ok(text.includes(to), 'the contract names the unit');
      assert.ok(text.includes(attendant.replace(/ /g, '')), 'the contract names the attendant');
      await closeForm(viewer);
      await closeForm(rent2);

      // The guest leaves from the new unit: the summary, which counts the room left and its rent, says
      // what the voucher then asks, and the stay paid in full leaves the guest owing nothing.
      await tileOf(to).click({ button: 'right' });
      await menu.locator('[data-name="opCheckOut"]').click();
      const out = page.locator('[data-form="TCheckOut"]');
      await out.waitFor();
      const summary = Number((await out.locator('[data-name="xTotalDue_"]').innerText()).replace(/,/g, ''));
      const payBack = /Pay-back|المرتجع/.test(await out.locator('[data-name="xLabel13"]').innerText());
      await page.mouse.move(0, 0);
      // With the old rents shown, Ok and Cancel still stand whole on a 1366×768 screen.
      const offScreen = await out.evaluate(f => ['btnOk', 'btnCancel'].filter(name => {
        const button = f.querySelector(`[data-name="${name}"]`);
        const r = button.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.bottom - 2);
        return r.width === 0 || r.bottom > innerHeight || !button.contains(hit);
      }));
      assert.deepEqual(offScreen, [], 'the check-out after a change of room shows Ok and Cancel whole');
      await shot(`change-room-${lang}-checkout.png`);
      await out.locator('[data-name="btnOk"]').click();
      // The damage is still owed to the deposit: the check-out asks before it goes on.
      const insurance = page.locator('.vw-message').last();
      await insurance.waitFor();
      assert.match(await insurance.innerText(), rtl ? /مستحقات تأمينية/ : /insurance dues/);
      await insurance.locator('.vw-message-buttons button').first().click();
      if (summary > 0) {
        const settle = page.locator(`[data-form="${payBack ? 'TVoucherOutlay' : 'TVoucherCollect'}"]`);
        await settle.waitFor();
        assert.equal(Number(await input(settle, 'xCredits').inputValue()), summary, 'the voucher asks what the summary said');
        await settle.locator('[data-name="btnSave"]').click();
      }
      await out.waitFor({ state: 'detached' });
      await closeViewers(page);
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && /st-(0|3)\b/.test(t.className)), to);
      // A new check-in of the same guest shows the guest's balance: none is left.
      await page.locator('[data-name^="Unit_"].st-0').first().click({ button: 'right' });
      await menu.locator('[data-name="opCheckIn"]').click();
      const again = page.locator('[data-form="TRenTuniEdit"]');
      await again.waitFor();
      await input(again, 'xCust_id').fill(guestId);
      await input(again, 'xCust_id').press('Tab');
      await again.locator('[data-name="lblCustName"]', { hasText: guest }).waitFor();
      assert.equal(await input(again, 'xCustBalance').inputValue(), '', 'the guest\'s ledger is settled');
      await again.locator('[data-name="btnCancel"]').click();
      await again.waitFor({ state: 'detached' });
    };

    const relogin = async () => {
      const reloaded = page.waitForEvent('load');
      await page.locator('[data-name="UniSpeedButton1"]').click();
      await reloaded;
    };
    await page.goto(`http://127.0.0.1:${port}/`);
    // A first login, in Arabic, makes the demo database; the board offers the damages with the
    // insurance cash book on, which the session that the language button starts reads.
    await relogin();
    await loginToDemo(page);
    allowInsuranceCashBook(start);
    await relogin();
    await round('en', 'Change Room Guest', '1098765001');
    await relogin();
    await round('ar', 'نزيل النقل', '2098765001');
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'change-room-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

test('a stay left early: the check-out\'s voucher shows the balances the check-out leaves', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-early-');
  try {
    const { named, form, input, answer, closeForm } = deskTools(page);
    // An amount box reads "12.50"; a balance box "12.50 Debitor" or "12.50 Creditor" (Arabic: مدين, دائن).
    const amount = text => Number(/[\d,]+(?:\.\d+)?/.exec(text)?.[0].replace(/,/g, '') ?? NaN) * (/Creditor|دائن/.test(text) ? -1 : 1);
    const round = async (lang, unit) => {
      await loginToDemo(page);
      const ofStay = what => readDemoDatabase(start,
        `SELECT ${what} FROM Bills_a a JOIN Units u ON u.Bill_id = a.Bill_id JOIN Customers c ON c.Cust_id = a.Cust_id WHERE u.Unit_id = '${unit}'`);
      const booked = ofStay('a.Total_cost - a.Credits');
      const ledger = ofStay('c.Debits - c.Credits');
      await tileOfUnit(page, unit).click({ button: 'right' });
      await page.locator('.vw-menu[data-name="opMenu"] [data-name="opCheckOut"]').click();
      const out = form('TCheckOut');
      await out.waitFor();
      // What the check-out asks: dues to collect, or a pay-back the guest paid ahead for the nights left.
      const payBack = /Pay-back|المرتجع/.test(await out.locator('[data-name="xLabel13"]').innerText());
      const asked = amount(await out.locator('[data-name="xTotalDue_"]').innerText());
      const due = payBack ? -asked : asked;
      assert.ok(asked > 0 && due < booked, `${unit} leaves early owing less than booked (${due} of ${booked}) [${lang}]`);
      await out.locator('[data-name="btnOk"]').click();
      const voucher = form(payBack ? 'TVoucherOutlay' : 'TVoucherCollect');
      await voucher.waitFor();
      assert.equal(amount(await input(voucher, 'xCredits').inputValue()), asked, `the voucher asks what the check-out said [${lang}]`);
      const boxes = async () => [amount(await input(voucher, 'xBill_dues').inputValue()), amount(await input(voucher, 'xCustBalance').inputValue())];
      // The guest's ledger moves by as much as the bill's total falls from the booked stay's.
      const guest = Math.round((ledger - (booked - due)) * 100) / 100;
      await waitForValue(boxes, [due, guest], `the voucher's bill and guest balances [${lang}]`);
      // Left unpaid, the stay stays open and says so, or, where the hotel allows dues, checks out: which
      // of the two is read once the close is answered to its end.
      await closeForm(voucher);
      if (await form('MessageBox').count()) {
        await answer();
        await closeForm(out);
      } else {
        assert.equal(await out.count(), 0, `${unit} checks out owing, with no word [${lang}]`);
      }
      await closeViewers(page);
    };
    await page.goto(`http://127.0.0.1:${port}/`);
    // 208 leaves owing; 203, whose bill has a discount, paid ahead for more nights than it stayed.
    await round('en', '208');
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await round('ar', '203');
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'early-checkout-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

// The amount paid at check-in, in English and in Arabic. "Payed Amount" reads 0 on a new stay; clicked into,
// the box selects what it shows, so 50 typed reads 50. An amount finer than a halala is refused as the box is
// left, with a message, and stays in the box for the clerk to correct; a Save meanwhile is refused the same
// way and saves nothing, and the box takes the focus back with its text selected. The stay runs into a
// booking of the unit, which Save asks about: a double-clicked Save asks once, and its Yes saves the 50 in the
// bill and its voucher with no other box.
test('a paid amount at check-in: typed over the 0, kept to the halala, keys of no number refused as typed, a double-clicked Save asking once', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-paid-');
  const { form, input, answer, closeForm } = deskTools(page);
  const db = sql => readDemoDatabase(start, sql);
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  const day = shift => {
    const d = new Date();
    d.setDate(d.getDate() + shift);
    return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
  };
  try {
    mkdirSync(outDir, { recursive: true });
    // The page's timers run on a clock the road moves on where it needs a tick; time flows as usual otherwise.
    await page.clock.install();
    await inBothLanguages(page, port, async lang => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      const unit = db(`SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND Status_id = 0 AND Unit_id NOT IN
        (SELECT Unit_id FROM Reservations WHERE Deleted = 0) AND Unit_id NOT IN
        (SELECT Unit_id FROM Bills_b WHERE Checked_out = 0) ORDER BY Unit_id`);
      await page.mouse.move(0, 0);
      await tileOfUnit(page, unit).click({ button: 'right' });
      await page.locator('.vw-menu[data-name="opMenu"] [data-name="opCheckIn"]').click();
      const rent = form('TRenTuniEdit');
      await rent.waitFor();
      await newGuestOf(page, rent, rtl ? 'نزيل المبلغ' : 'Paid Amount Guest', rtl ? '2098765301' : '1098765301');
      const amount = async name => Number((await input(rent, name).inputValue()).replace(/,/g, ''));
      const rate = await amount('xRate');
      await input(rent, 'xFreq').fill('2');
      await input(rent, 'xFreq').press('Tab');
      await waitForValue(() => amount('xCost'), cost => Math.abs(cost - 2 * rate) < 0.01, `the cost of 2 nights at ${rate}`);

      // Keys the Day rate does not take stay as typed, marked at once; leaving the box sends the text, and the
      // server's one refusal names the box and what it takes, the box showing its rate again: a decimal comma
      // is never a hundred times the rate.
      const rateShown = await input(rent, 'xRate').inputValue();
      for (const text of notNumbers) {
        const box = await typeKeys(rent, 'xRate', text);
        await box.press('Tab');
        const said = await answer();
        assert.ok(said.includes(notANumberText(rtl, rtl ? 'تكلفة اليوم' : 'Day rate', text)), said);
        await waitForValue(() => box.inputValue(), rateShown, `the rate shown again after ${text}`);
        await rent.locator('[data-name="xRate"].vw-odd-keys').waitFor({ state: 'detached' });
        assert.ok(Math.abs(await amount('xCost') - 2 * rate) < 0.01, `the cost stays 2 nights at ${rate} after ${text}`);
      }

      // Typed over the 0.
      const paid = input(rent, 'xPayedAmount');
      assert.equal(await paid.inputValue(), '0', 'nothing paid reads 0');
      await paid.click();
      await page.keyboard.type('50');
      await paid.press('Tab');
      assert.equal(await paid.inputValue(), '50', 'the 50 typed replaces the 0');

      // A third decimal is refused as the box is left, and again by Save; what was typed stays.
      const refusal = rtl ? /"المبلغ المسدد" يقبل منزلتين عشريتين على الأكثر \(هللات\): لا يمكن حفظ 50\.005/
        : /"Payed Amount" takes at most two decimals \(halalas\): 50\.005 cannot be kept/;
      await paid.click();
      await page.keyboard.type('50.005');
      await paid.press('Tab');
      await form('MessageBox').last().waitFor();
      await shot(`paid-amount-${lang}-refused.png`);
      assert.match(await answer(), refusal);
      assert.equal(await paid.inputValue(), '50.005', 'the typed amount stays for the clerk to correct');
      await rent.locator('[data-name="btnSave"]').click();
      assert.match(await answer(), refusal, 'Save carries the refused amount and is refused the same way');
      assert.equal(await amount('xBill_id'), 0, 'nothing is saved');
      assert.equal(await paid.inputValue(), '50.005');
      // The box has the focus back with what it holds selected: the amount typed replaces it.
      await page.waitForFunction(() => {
        const box = document.querySelector('[data-form="TRenTuniEdit"] [data-name="xPayedAmount"] input');
        return document.activeElement === box && box.selectionStart === 0 && box.selectionEnd === box.value.length;
      });
      await page.keyboard.type('50');

      // A booking of the unit from tomorrow: Save asks about it, once however often it is clicked.
      changeDemoDatabase(start, `INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id,
        Cust_id, Date_in, Date_out, RequiredCapacity, Deleted, Voucher_id, Credits) VALUES (1, ${rtl ? 9702 : 9701},
        ${day(0)}, 0, 900, '${unit}', 1, ${day(1)}, ${day(3)}, 9, 0, 0, 0)`);
      await rent.locator('[data-name="btnSave"]').dblclick();
      // Yes, answered to its end: a second question or any other box would be there by then.
      assert.match(await answer(6), rtl ? new RegExp(`يوجد تعارض مع حجوزات الوحدة \\(${unit}\\)`)
        : new RegExp(`Exist Conflict With the Reservations of the Unit \\(${unit}\\)`));
      await waitForValue(async () => await amount('xBill_id') > 0, true, 'the stay is saved');
      assert.equal(await form('MessageBox').count(), 0, 'one question, and its Yes saves with no other box');
      const bill = await amount('xBill_id');
      assert.equal(db(`SELECT Credits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ${bill}`), 50, 'the bill is paid 50');
      assert.equal(db(`SELECT SUM(Credits) FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 0 AND Bill_id = ${bill}`), 50,
        'its voucher takes 50');
      assert.equal(db(`SELECT COUNT(*) FROM Bills_b WHERE Hotel_id = 1 AND Unit_id = '${unit}' AND Checked_out = 0`), 1, 'one stay');

      // The receipt of the 50, and the collection of the rest, which the clerk leaves for later. Its Amount
      // refuses keys of no number as the Day rate does: Save is refused and writes no voucher.
      await page.locator('[data-form="TFormUrlView"] iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
      const collect = form('TVoucherCollect');
      const vouchers = () => db(`SELECT COUNT(*) FROM Vouchers WHERE Hotel_id = 1 AND Bill_id = ${bill}`);
      const written = vouchers();
      const proposed = await input(collect, 'xCredits').inputValue();
      // The board asks the server for changes every 30 s, whatever the clerk types in a window over it; its
      // tick, made to come with half the text typed, carries none of it: "10 " judged there was refused or
      // taken as 10, and the box showed the amount over the keys still being typed.
      const boardTicks = async () => {
        // The typing sign a second after the first key goes first: a tick while it is out would be skipped.
        await settled(page, () => page.clock.fastForward(2000));
        await answered(page, page.locator('[data-name="UniTimer1"]'), () => page.clock.fastForward(30000));
      };
      for (const text of notNumbers) {
        await typeKeys(collect, 'xCredits', text, boardTicks);
        await collect.locator('[data-name="btnSave"]').click();
        const said = await answer();
        assert.ok(said.includes(notANumberText(rtl, rtl ? 'المبلغ' : 'Amount', text)), said);
        await waitForValue(() => input(collect, 'xCredits').inputValue(), proposed, `the amount shown again after ${text}`);
        assert.equal(vouchers(), written, `no voucher is written for ${text}`);
      }
      await shot(`paid-amount-${lang}-keys-refused.png`);
      await closeForm(collect);
      await closeViewers(page);
      await closeForm(rent);
    });
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'paid-amount-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

// Room prices that include their taxes, in English (15 % VAT) and in Arabic (and a municipality tax of 2.5 %):
// a stay keeps the rate of its price to four decimals, while every rate box shows and takes the price. Two
// nights at a unit's list price of 150, and at 333.33 typed into the check-in's "Day rate" box, each moved
// to a unit of the same prices by Change Room with its boxes left alone: the rent form, Edit Rent and the
// change of room show the price, the move goes through at it, and the bill stores the price × 2 nights.
// The check-out's discount, labelled as one with the taxes, comes off that price.
test('prices with their taxes: the rate boxes show and take the price, a move keeps it', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-prices-');
  try {
    mkdirSync(outDir, { recursive: true });
    const { form, input, closeForm } = deskTools(page);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    const db = sql => readDemoDatabase(start, sql);
    const money = n => n.toFixed(2);
    let guestNo = 0;

    await inBothLanguages(page, port, async lang => {
      changeDemoDatabase(start, 'INSERT OR REPLACE INTO Settings (Hotel_id, Setting_id, Setting_name, Setting_value, Dept_ID, ' +
        `User_ID) SELECT Hotel_id, 315, 'RoomCost_include_taxs', 'True', 0, -1 FROM Hotels UNION ALL SELECT Hotel_id, 308, ` +
        `'TaxbaladyPercent', '${lang === 'ar' ? '2.5' : '0'}', 0, -1 FROM Hotels`);
      // The rooms left by the last round's moves are made ready again, so that each round finds four free.
      changeDemoDatabase(start, 'UPDATE Units SET Status_id = 0 WHERE Status_id IN (0, 3)');
      await loginToDemo(page);
      // The board draws its tiles as they come: four free rooms once it has.
      const free = await waitForValue(async () =>
        (await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').allInnerTexts()).filter(u => /^\d+$/.test(u)),
      rooms => rooms.length >= 4, `four free rooms [${lang}]`);
      const cases = [{ price: 150, list: 150, from: free[0], to: free[1] }, { price: 333.33, list: 300, from: free[2], to: free[3] }];
      for (const c of cases) {
        const what = `${c.price} [${lang}]`;
        changeDemoDatabase(start, `UPDATE Units SET Rate_day = ${c.list}, RMax_day = ${c.list * 2} WHERE Unit_id IN ('${c.from}', '${c.to}')`);
        guestNo += 1;
        await checkInPaidGuest(page, c.from, `Price Guest ${guestNo}`, `10987654${20 + guestNo}`, async rent => {
          await waitForValue(() => input(rent, 'xRate').inputValue(), money(c.list), `the day rate box shows the list price ${what}`);
          await input(rent, 'xFreq').fill('2');
          await input(rent, 'xFreq').press('Tab');
          if (c.price !== c.list) {
            await input(rent, 'xRate').fill(String(c.price));
            await input(rent, 'xRate').press('Tab');
          }
          await waitForValue(() => input(rent, 'xBill_dues').inputValue(), money(c.price * 2), `the dues of two nights ${what}`);
          assert.equal(await input(rent, 'xRate').inputValue(), money(c.price), `the box keeps the price ${what}`);
          assert.equal(await input(rent, 'xRate_Extra_day').inputValue(), money(c.price), `the extra day at the price ${what}`);
          await shot(`prices-${lang}-${c.price}-checkin.png`);
        });
        const bill = db(`SELECT Bill_id FROM Bills_b WHERE Unit_id = '${c.from}' AND Checked_out = 0`);
        const total = () => db(`SELECT printf('%.2f', Total_cost) FROM Bills_a WHERE Bill_id = ${bill}`);
        assert.equal(total(), money(c.price * 2), `the check-in bills the price × 2 ${what}`);

        // Edit Rent shows the stored stay at its price.
        await tileOfUnit(page, c.from).click({ button: 'right' });
        await menu.locator('[data-name="opEditRent"]').click();
        const rent = form('TRenTuniEdit');
        await rent.waitFor();
        await waitForValue(() => input(rent, 'xRate').inputValue(), money(c.price), `Edit Rent shows the price ${what}`);
        await closeForm(rent);

        // Change Room: the stay being left and the new unit at the price; Ok with the boxes left alone.
        await tileOfUnit(page, c.from).click({ button: 'right' });
        await menu.locator('[data-name="opChangeRoom"]').click();
        const move = form('TChangeRoom');
        await move.waitFor();
        assert.equal(await input(move, 'xRate').inputValue(), money(c.price), `the stay being left at its price ${what}`);
        await pickNewUnit(move, c.to);
        await waitForValue(() => input(move, 'xRate2').inputValue(), money(c.price), `the new unit at the guest's price ${what}`);
        await shot(`prices-${lang}-${c.price}-change-room.png`);
        await confirmChangeRoom(page, move, c.from, c.to, lang === 'ar' ? /سيتم نقل النزيل/ : /Attempt to transfer the guest/);
        assert.equal(total(), money(c.price * 2), `the move keeps the price × 2 ${what}`);
        assert.equal(db(`SELECT COUNT(DISTINCT Rate) FROM Bills_b WHERE Bill_id = ${bill}`), 1, `the new row keeps the rate ${what}`);

        // The check-out's discount is an amount off what the guest pays, as its label says: 50 typed asks
        // 50 less of him. The form is left without checking out.
        await tileOfUnit(page, c.to).click({ button: 'right' });
        await menu.locator('[data-name="opCheckOut"]').click();
        const out = form('TCheckOut');
        await out.waitFor();
        const disc = out.locator('[data-name="edDisc"]');
        assert.equal(await disc.locator('label').innerText(), lang === 'ar' ? 'الخصم مع الضرائب :' : 'Discount with taxes :',
          `the discount's label says it comes off the price ${what}`);
        const owed = async () => {
          const asked = Number((await out.locator('[data-name="xTotalDue_"]').innerText()).replace(/,/g, ''));
          return /Pay-back|المرتجع/.test(await out.locator('[data-name="xLabel13"]').innerText()) ? -asked : asked;
        };
        const before = await owed();
        await input(out, 'edDisc').fill('50');
        await input(out, 'edDisc').press('Tab');
        await waitForValue(owed, Math.round((before - 50) * 100) / 100, `50 off what the guest pays ${what}`);
        await shot(`prices-${lang}-${c.price}-checkout-discount.png`);
        await out.locator('[data-name="btnClose"]').click();
        await out.waitFor({ state: 'detached' });
        assert.equal(Number(db(`SELECT Checked_out FROM Bills_b WHERE Bill_id = ${bill} AND Unit_id = '${c.to}'`)), 0, `the stay stays open ${what}`);
      }
    });
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'prices-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
