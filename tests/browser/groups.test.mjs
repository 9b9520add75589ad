// End to end: a group at the desk of the demo hotel. The clerk searches five single rooms for three
// nights from today for one guest, books them as one group, turns the group into a group rent, takes one
// payment for the whole group, checks the group out the same day and prints the group's invoice. The
// guest's balance after the check-out is exactly what the check-out pays back: the ledger followed every
// step. Then, in Arabic, every group form opens right to left with no error box. Run by CTest
// (browser_groups) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/groups.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, deskTools, openBrowser, loginToDemo, searchNewGroupReservation, waitForValue, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// A figure as the forms show it: "1,234.50", a left-to-right mark before a minus, "" for 0.
const figure = text => Number(text.replace(/[^0-9.\-]/g, '') || 0);

test('groups: search, group reservation, group rent, one payment, group check-out, group invoice', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-groups-');
  mkdirSync(outDir, { recursive: true });
  const { named, form, input, operation, answer, closeForm } = deskTools(page);
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  try {
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);

    // The search: five units for three nights from today, for the first guest of the list.
    const { group, search } = await searchNewGroupReservation(page, 3, 5);
    await search.locator('[data-name="btnCust_ID"]').click();
    const picker = form('TGeneralSearch');
    await picker.waitFor();
    // Enter in the search box takes the highlighted row, and the search names the guest it took.
    const firstGuest = (await picker.locator('[data-name="GValueList"] tbody tr').first().locator('td').allInnerTexts())[1];
    assert.deepEqual(await picker.locator('[data-name="GValueList"] thead th').allInnerTexts(), ['Guest No.', 'Guest name']);
    await input(picker, 'edtSearch').press('Enter');
    await picker.waitFor({ state: 'detached' });
    assert.equal(await search.locator('[data-name="xCustName"]').innerText(), firstGuest);
    assert.notEqual(firstGuest.trim(), '0');
    await search.locator('[data-name="btnFind"]').click();
    await search.locator('[data-name="G"] tbody tr').first().waitFor();
    await search.locator('[data-name="btnSelectAll"]').click();
    await search.locator('[data-name="btnSelectAllD"]').click();
    // The type's row counts the units placed; the list below shows every free unit of the type, however
    // many the demo leaves free.
    const placed = () => search.locator('[data-name="G"]').evaluate(grid => {
      const heads = [...grid.querySelectorAll('thead th')].map(th => th.innerText.trim());
      const row = grid.querySelector('tbody tr');
      return row ? row.querySelectorAll('td')[heads.indexOf('Units count')]?.innerText.trim() : '';
    });
    await waitForValue(placed, t => t === '5', 'five units are taken');
    await shot('groups-en-search.png');
    await search.locator('[data-name="btnOKFinish"]').click();
    await search.waitFor({ state: 'detached' });

    // The group: five reserved units, 5 x 3 x 200 on the guest's account.
    assert.notEqual(await input(group, 'xMain_Trans_id').inputValue(), '');
    await assert.doesNotReject(group.locator('[data-name="GUnits"] tbody tr').nth(4).waitFor());
    assert.equal(await group.locator('[data-name="GUnits"] tbody tr').count(), 5);
    assert.equal(figure(await input(group, 'xTotal_Cost').inputValue()), 3000);
    const guest = await input(group, 'xCust_name').inputValue();
    await shot('groups-en-reservation.png');

    // Into a group rent.
    await group.locator('[data-name="btnRent"]').click();
    assert.match(await answer(/Yes|نعم/), /will be converted to rent/);
    assert.match(await answer(), /converted to rent/);
    await closeForm(group);

    await operation('mRentGroups');
    const rent = form('TRentGroupEdit');
    await rent.waitFor();
    await rent.locator('[data-name="GUnits"] tbody tr').nth(4).waitFor();
    assert.equal(await rent.locator('[data-name="GUnits"] tbody tr').count(), 5);
    await shot('groups-en-rent.png');

    // One payment for the whole group: the dues are the five bills with their taxes.
    await rent.locator('[data-name="btnPayment"]').click();
    const pay = form('TGrVoucherCollect');
    await pay.waitFor();
    const dues = figure(await input(pay, 'xTotalDues').inputValue());
    assert.equal(dues, 3450);  // 3,000 with its 15 % tax
    assert.equal(figure(await input(pay, 'xCredits').inputValue()), dues);
    await pay.locator('[data-name="btnSave"]').click();
    // Save goes off once the payment is stored.
    await pay.locator('[data-name="btnSave"] button:disabled, [data-name="btnSave"]:disabled').first().waitFor();
    assert.match(await input(pay, 'xGrVoucher_id').inputValue(), /\d/, 'the payment has its number');
    await shot('groups-en-payment.png');
    await closeForm(pay);
    await closeForm(rent);

    // The check-out of every unit today: one day each is charged, the rest is paid back.
    await operation('mCheckoutGroup');
    const out = form('TRentGroupCheckout');
    await out.waitFor();
    assert.equal(await out.locator('[data-name="gRows"] tbody tr').count(), 5);
    // The list shows all five rows without scrolling.
    const shown = await out.locator('[data-name="gRows"]').evaluate(g => {
      const box = g.getBoundingClientRect();
      return [...g.querySelectorAll('tbody tr')].filter(r => r.getBoundingClientRect().bottom <= box.bottom + 1).length;
    });
    assert.equal(shown, 5, 'every unit of the group is in view');
    await out.locator('[data-name="btnCalcDues"]').click();
    // 3,450 paid less one day of five rooms with its tax, 1,150
    const payBack = await waitForValue(async () => figure(await out.locator('[data-name="xTotalDue_"]').innerText()), 2300,
      'the check-out pays back');
    await shot('groups-en-checkout.png');
    await out.locator('[data-name="btnCheckOut"]').click();
    const units = form('TCheckoutUnitsSelect');
    await units.waitFor();
    assert.equal(await units.locator('tbody tr').count(), 5);
    await units.locator('[data-name="btnOKFinish"]').click();
    assert.match(await answer(), /check out\s+Done/);
    await assert.doesNotReject(out.locator('[data-name="lblCount"]', { hasText: '(0)' }).waitFor());
    // The guest's balance is what the check-out pays back: every step kept the ledger.
    await waitForValue(() => input(out, 'XDuesStr1').inputValue(), b => figure(b) === payBack && /Creditor/.test(b),
      `the guest's balance is ${payBack} Creditor`);

    // The group's invoice.
    await out.locator('[data-name="btnPrintAlll"]').click();
    const viewer = form('TFormUrlView').last();
    await viewer.waitFor();
    const src = await viewer.locator('iframe').getAttribute('src');
    const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
    assert.equal(pdf.headers()['content-type'], 'application/pdf');
    const file = path.join(outDir, 'groups-en-invoice.pdf');
    writeFileSync(file, await pdf.body());
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
    assert.ok(text.includes(guest.replace(/\s+/g, '')), 'the invoice names the guest');
    assert.ok(text.includes('1,150.00') || text.includes('1150.00'), 'the invoice holds the group total');
    await closeForm(viewer);
    await closeForm(out);

    // In Arabic every group form opens right to left.
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await loginToDemo(page);
    for (const [item, name] of [['mReservationGroups', 'TResGroup'], ['mRentGroups', 'TRentGroupEdit'],
      ['mGroupVouchers', 'TGrVouchersList'], ['mCheckoutGroup', 'TRentGroupCheckout']]) {
      await operation(item);
      const f = form(name);
      await f.waitFor();
      assert.equal(await f.evaluate(e => getComputedStyle(e).direction), 'rtl', name);
      await shot(`groups-ar-${name}.png`);
      assert.equal(await form('MessageBox').count(), 0, `${name} opens without an error box`);
      await closeForm(f);
    }
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'groups-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
