// End to end: a chain booking entered in the demo hotel for a unit of a second hotel is paid at the demo
// hotel's desk, and the share is cancelled whole from its grouping vouchers list: the list shows what
// the share paid in the other hotel, asks, and afterwards the payment's totals, both halves, the other
// hotel's reservation and the chain's header are as before the payment; in English and in Arabic. Run
// by CTest (browser_share_cancel) or by hand: VW_SERVER=build/.../src/VireltanWeb node
// tests/browser/share_cancel.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, changeDemoDatabase, deskTools, figure, inBothLanguages, loginToDemo, openBrowser, readDemoDatabase,
  waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('a share paid for another hotel is cancelled whole from the grouping vouchers list, in both languages', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-share-cancel-');
  const { form, input, operation, answer, closeForm } = deskTools(page);
  try {
    mkdirSync(outDir, { recursive: true });
    let seeded;
    const round = async lang => {
      await loginToDemo(page);
      if (!seeded) {
        // A second hotel with a guest and the chain booking's unit row there, booked from the demo hotel.
        const hotel = readDemoDatabase(start, 'SELECT MAX(Hotel_id) FROM Hotels') + 1;
        const chain = readDemoDatabase(start, 'SELECT COALESCE(MAX(Unique_Trans_ID), 0) FROM Res_All_Hotel_Main') + 1;
        const guest = readDemoDatabase(start, 'SELECT MIN(Cust_id) FROM Customers WHERE Hotel_id = 1 AND Cust_id > 0');
        const today = readDemoDatabase(start, "SELECT CAST(strftime('%Y%m%d', 'now', 'localtime') AS INTEGER)");
        changeDemoDatabase(start, `INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (${hotel}, 'Hotel Two')`);
        changeDemoDatabase(start, `INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (${hotel}, 7, 'Guest Two')`);
        changeDemoDatabase(start, `INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date,
            Trans_dateH, Trans_time, Voucher_id, Cust_id, Credits, User_id)
          VALUES (1, ${chain}, ${today}, 0, 900, 0, ${guest}, 0, 1)`);
        changeDemoDatabase(start, `INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time,
            Voucher_id, Cust_id, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Main_Trans_id,
            Unique_Trans_ID, Unique_Row_ID, User_id, Deleted, Converted_TRent)
          VALUES (${hotel}, 4, ${today}, 0, 900, 0, 7, '101', ${today}, ${today}, 0, 1000, 1, 0, 0, ${chain}, 1, 1, 0, 0)`);
        seeded = { hotel, chain };
      }
      const { hotel, chain } = seeded;
      const reservationPaid = () => readDemoDatabase(start,
        `SELECT Credits FROM Reservations WHERE Hotel_id = ${hotel} AND Trans_id = 4`);
      const headerPaid = () => readDemoDatabase(start,
        `SELECT Credits FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = ${chain}`);
      assert.equal(reservationPaid(), 0, `nothing paid on the other hotel's reservation yet [${lang}]`);

      // The payment at this desk, from the chain booking.
      await operation('mAllHotelsGroupReservations');
      const chainForm = form('TResGroupAllHotels');
      await chainForm.waitFor();
      // The newest chain booking of this hotel is the one seeded.
      await chainForm.locator('[data-name="btnLast"]').click();
      await chainForm.locator('[data-name="btnPay"]').click();
      const pay = form('TGrVoucherCollect');
      await pay.waitFor();
      await waitForValue(async () => figure(await input(pay, 'xTotalDues').inputValue()), 1000,
        `the chain's dues in the other hotel [${lang}]`);
      await input(pay, 'xCredits').fill('600');
      await pay.locator('[data-name="btnSave"]').click();
      const number = await waitForValue(() => input(pay, 'xGrVoucher_id').inputValue(), v => /^\d+$/.test(v),
        `the payment has its number [${lang}]`);
      await closeForm(pay);
      await closeForm(chainForm);
      assert.equal(reservationPaid(), 600, `the other hotel's reservation is paid [${lang}]`);

      // The paying hotel's list: the share shows the reservation and hotel it paid.
      await operation('mGroupVouchers');
      const list = form('TGrVouchersList');
      await list.waitFor();
      await list.locator('[data-name="btnLast"]').click();
      await waitForValue(() => input(list, 'xGrVoucher_id').inputValue(), number, `the last payment [${lang}]`);
      await waitForValue(async () => figure(await input(list, 'xTCredits').inputValue()), 600,
        `the payment's total [${lang}]`);
      const row = list.locator('[data-name="G"] tbody tr').first();
      await waitForValue(async () => (await row.locator('td').allInnerTexts()).join('|'),
        cells => cells.includes('-4') && cells.includes('Hotel Two'), `the share names what it paid [${lang}]`);
      await page.screenshot({ path: path.join(outDir, `share-cancel-${lang}-before.png`) });

      await list.locator('[data-name="btnCancelShare"]').click();
      await form('MessageBox').last().waitFor();
      await page.screenshot({ path: path.join(outDir, `share-cancel-${lang}-question.png`) });
      const question = await answer(/Yes|نعم/);
      assert.match(question, lang === 'en' ? /in both hotels\?/ : /في الفندقين؟/, `the question [${lang}]`);
      await waitForValue(async () => figure(await input(list, 'xTCredits').inputValue()), 0,
        `the payment's total after the cancel [${lang}]`);
      await waitForValue(() => list.locator('[data-name="G"] tbody tr').count(), 0, `no live share is left [${lang}]`);
      await waitForValue(async () => list.locator('[data-name="btnCancelShare"]').evaluate(
        b => b.disabled || !!b.querySelector('button:disabled')), true, `nothing is left to cancel [${lang}]`);
      await page.screenshot({ path: path.join(outDir, `share-cancel-${lang}-after.png`) });
      assert.equal(reservationPaid(), 0, `the other hotel's reservation is as before [${lang}]`);
      assert.equal(headerPaid(), 0, `the chain's header is as before [${lang}]`);
      assert.equal(readDemoDatabase(start,
        `SELECT COUNT(*) FROM Vouchers WHERE Parent_Voucher_id = ${number} AND Deleted = 0`), 0,
      `both halves are cancelled [${lang}]`);
      assert.equal(await form('MessageBox').count(), 0, `no error box [${lang}]`);
      await closeForm(list);
    };
    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'share-cancel-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
