// End to end: the grouping vouchers list of the demo hotel walks every group payment by number with
// the keys its hints name (PgUp first, - prior, + next, PgDn last), also to a payment beyond the
// newest that a list screen holds (the server holds lists to two rows here), and prints that
// payment's receipt again, in English and in Arabic. Run by CTest (browser_group_receipts) or by
// hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/group_receipts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, changeDemoDatabase, closeViewers, deskTools, inBothLanguages, loginToDemo, openBrowser, readDemoDatabase,
  waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('the grouping vouchers list walks to a payment beyond the newest held with its keys and prints it again, in both languages', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-group-receipts-', ['--list-rows', '2']);
  const { form, input, operation, closeForm } = deskTools(page);
  try {
    mkdirSync(outDir, { recursive: true });
    let ids;
    const round = async lang => {
      await loginToDemo(page);
      if (!ids) {
        // Five group payments of years at the box; the oldest, 4,321.00 in cash, is the one reprinted.
        const base = readDemoDatabase(start, 'SELECT COALESCE(MAX(GrVoucher_id), 0) FROM GrVouchers') + 10;
        const cust = readDemoDatabase(start, 'SELECT MIN(Cust_id) FROM Customers WHERE Hotel_id = 1');
        ids = [0, 1, 2, 3, 4].map(i => base + 3 * i);
        changeDemoDatabase(start, `INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Voucher_date, Voucher_dateH,
            Voucher_time, Cust_id, Bill_id, Debits, Credits, Pay_method, Remarks, User_id, Deleted, Posted)
          VALUES ${ids.map((id, i) => `(1, ${id}, 20200101, 14410506, 930, ${cust}, 0, 0, ${i ? 100 : 4321}, 0, '', 1, 0, 0)`).join(', ')}`);
      }
      const count = readDemoDatabase(start, 'SELECT COUNT(*) FROM GrVouchers WHERE Hotel_id = 1');
      await operation('mGroupVouchers');
      const list = form('TGrVouchersList');
      await list.waitFor();
      const shown = () => input(list, 'xGrVoucher_id').inputValue();
      const low = readDemoDatabase(start, 'SELECT MIN(GrVoucher_id) FROM GrVouchers WHERE Hotel_id = 1');
      await waitForValue(shown, String(low), `the list opens at the lowest number [${lang}]`);

      // The keys act with the focus in the list's read-only boxes.
      await input(list, 'xGrVoucher_id').focus();
      await page.keyboard.press('PageDown');
      await waitForValue(shown, String(ids[4]), `PgDn goes to the last payment [${lang}]`);
      await waitForValue(() => list.locator('[data-name="lblPos"]').innerText(), `${count} / ${count}`,
        `the place and the count of every payment of the hotel [${lang}]`);
      await page.keyboard.press('Minus');
      await waitForValue(shown, String(ids[3]), `- goes to the prior one [${lang}]`);
      for (const i of [2, 1, 0]) {
        await page.keyboard.press('NumpadSubtract');
        await waitForValue(shown, String(ids[i]), `- walks on, past the newest two a list holds here [${lang}]`);
      }
      await page.keyboard.press('Shift+Equal');
      await waitForValue(shown, String(ids[1]), `+ goes to the next one [${lang}]`);
      await page.keyboard.press('NumpadAdd');
      await waitForValue(shown, String(ids[2]), `+ on the keypad too [${lang}]`);
      await page.keyboard.press('PageUp');
      await waitForValue(shown, String(low), `PgUp goes to the first payment [${lang}]`);
      for (let i = 0; String(await shown()) !== String(ids[0]) && i < 50; i++) {
        const before = await shown();
        await page.keyboard.press('NumpadAdd');
        await waitForValue(shown, v => v !== before, `+ walks on from ${before} [${lang}]`);
      }
      assert.equal(await shown(), String(ids[0]));

      // Its receipt, printed again.
      await list.locator('[data-name="btnPrint"]').click();
      const viewer = form('TFormUrlView').last();
      await viewer.waitFor();
      const src = await viewer.locator('iframe').getAttribute('src');
      const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
      assert.equal(pdf.headers()['content-type'], 'application/pdf');
      const file = path.join(outDir, `group-receipt-${lang}.pdf`);
      writeFileSync(file, await pdf.body());
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f,]+/g, '');
      assert.ok(text.includes('4321'), `the receipt holds the oldest payment's amount [${lang}]`);
      assert.ok(text.includes(String(ids[0])), `the receipt holds its number [${lang}]`);
      await closeViewers(page);
      await page.screenshot({ path: path.join(outDir, `group-receipts-${lang}.png`) });
      await closeForm(list);
    };
    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'group-receipts-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
