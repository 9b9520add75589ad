// End to end, in English and in Arabic: a group of the demo hotel settled as a whole at its check-out.
// Three rooms for two nights at 200 with 15 % tax (460 each) are booked as a group, turned into a group
// rent and paid 500, then 300, then 200 in group payments, which fill the bills in their order (460,
// 460 and 80). All leave the same day: one day each is charged (230), so the group is owed 310 back.
// The check-out shows that pay-back, asks nobody to pay, and leaves no bill of the group owing: the
// third room's 150 is taken from the first room's surplus, and the two over-paid bills hold the 310.
// Run by CTest (browser_group_checkout, one test per language) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/group_checkout.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  bookGroupOfFirstGuest, browserTools, deskTools, figure, inBothLanguages, loginToDemo, openBrowser, readDemoDatabase,
  settled, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('group check-out: a group that over-paid some bills is owed its pay-back and asked for nothing', { timeout: roadTimeout },
  async () => {
    const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-group-checkout-');
    const { form, input, operation, answer, closeForm } = deskTools(page);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const db = sql => readDemoDatabase(start, sql);
    try {
      mkdirSync(outDir, { recursive: true });
      await inBothLanguages(page, port, async lang => {
        await loginToDemo(page);
        const group = await bookGroupOfFirstGuest(page, 2, 3);
        await waitForValue(async () => figure(await input(group, 'xTotal_Cost').inputValue()), 1200,
          `three rooms for two nights at 200 [${lang}]`);
        await group.locator('[data-name="btnRent"]').click();
        await answer(/Yes|نعم/);
        await answer();
        await closeForm(group);

        // The group rent, newest of the list, paid three times.
        await operation('mRentGroups');
        const rent = form('TRentGroupEdit');
        await rent.waitFor();
        const main = db('SELECT MAX(Main_Bill_id) FROM Bills_AMainGroups WHERE Hotel_id = 1');
        await waitForValue(() => input(rent, 'xMain_Bill_id').inputValue(), v => figure(v) === main,
          `the rent form shows the new group [${lang}]`);
        const bills = `Bills_a WHERE Hotel_id = 1 AND Main_Bill_id = ${main}`;
        for (const [i, amount] of [500, 300, 200].entries()) {
          await rent.locator('[data-name="btnPayment"]').click();
          const pay = form('TGrVoucherCollect');
          await pay.waitFor();
          await waitForValue(async () => figure(await input(pay, 'xTotalDues').inputValue()), 1380 - [0, 500, 800][i],
            `what the group still owes before payment ${i + 1} [${lang}]`);
          await input(pay, 'xCredits').fill(String(amount));
          await pay.locator('[data-name="btnSave"]').click();
          await waitForValue(() => input(pay, 'xGrVoucher_id').inputValue(), v => /\d/.test(v),
            `payment ${i + 1} has its number [${lang}]`);
          await closeForm(pay);
        }
        assert.equal(db(`SELECT GROUP_CONCAT(Credits, ' ') FROM (SELECT Credits FROM ${bills} ORDER BY Bill_id)`),
          '460 460 80', `the payments filled the bills in their order [${lang}]`);
        await closeForm(rent);

        // The check-out of the newest group: one day each, 690, against 1,000 paid.
        await operation('mCheckoutGroup');
        const out = form('TRentGroupCheckout');
        await out.waitFor();
        await out.locator('[data-name="btnLast"]').click();
        await waitForValue(() => input(out, 'xMain_Bill_id').inputValue(), String(main), `the new group [${lang}]`);
        await out.locator('[data-name="btnCalcDues"]').click();
        const due = async () => figure(await out.locator('[data-name="xTotalDue_"]').innerText());
        await waitForValue(due, 310, `the group is owed 310 [${lang}]`);
        assert.match(await out.locator('[data-name="xLabel13"]').innerText(), /Pay-back|المرتجع/);
        await shot(`group-checkout-${lang}-before.png`);
        // The units to check out are counted once the button is answered to its end.
        await settled(page, () => out.locator('[data-name="btnCheckOut"]').click());
        const units = form('TCheckoutUnitsSelect');
        await units.waitFor();
        assert.equal(await units.locator('tbody tr').count(), 3);
        await units.locator('[data-name="btnOKFinish"]').click();
        assert.match(await answer(), /check out\s+Done|تم عملية المغادرة/);
        await out.locator('[data-name="lblCount"]', { hasText: '(0)' }).waitFor();
        assert.equal(await form('TGrVoucherCollect').count(), 0, `nobody is asked to pay [${lang}]`);
        assert.equal(await form('TVoucherCollect').count(), 0, `no unit is asked to pay [${lang}]`);
        await waitForValue(due, 310, `still 310 to pay back [${lang}]`);
        await shot(`group-checkout-${lang}-after.png`);

        // No bill owes; the over-paid ones hold the pay-back, moved by a pair of linked vouchers.
        assert.equal(db(`SELECT COUNT(*) FROM ${bills} AND Total_cost > Credits`), 0, `no bill owes [${lang}]`);
        assert.equal(db(`SELECT SUM(Credits - Total_cost) FROM ${bills}`), 310, `the bills hold the 310 [${lang}]`);
        assert.equal(db(`SELECT GROUP_CONCAT(Credits - Total_cost, ' ') FROM (SELECT Credits, Total_cost FROM ${bills}
          ORDER BY Bill_id)`), '80 230 0', `the third room's dues came from the first room's surplus [${lang}]`);
        await closeForm(out);
      });
      assert.deepEqual(errors, []);
    } catch (e) {
      await page.screenshot({ path: path.join(outDir, 'group-checkout-failure.png') }).catch(() => {});
      throw e;
    } finally {
      await close();
    }
  });
