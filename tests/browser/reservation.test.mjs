// End to end: a reservation at the desk of the demo hotel, in English and in Arabic. From the board's
// unit menu on a free unit the clerk books it for tomorrow with a deposit, whose collection voucher
// prints its receipt (a PDF whose text is checked); the tile shows the booking, the reservation
// stands in the list and is found by the search, its dates and name whole, which turns it into a
// rent after a question that warns of the later arrival, and the tile follows. The stay then counts the night before the
// arrival, its cost agrees, and its "No. of days" takes no 0.
// Run by CTest (browser_reservation) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/reservation.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, expectInside, inBothLanguages, loginToDemo, openBrowser, readDemoDatabase, settled, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('reservation: book with a deposit, receipt, list, search, conversion to a rent', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-reservation-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const tileOf = unit => page.locator('[data-name^="Unit_"]', { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) });
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const input = (form, name) => form.locator(`[data-name="${name}"] input`);
    const menuItem = async (item) => {
      await named('btnc_Transactions').click();
      await page.locator(`.vw-menu [data-name="${item}"]`).click();
    };

    const round = async lang => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await page.locator('[data-name^="Unit_"]').first().waitFor();
      // A free unit without a booking on it.
      const unit = await page.locator('[data-name^="Unit_"].st-0:not(.vw-blink) .vw-tile-cap').first().innerText();
      const tile = tileOf(unit);

      // Book from the unit menu, arriving tomorrow.
      await tile.click({ button: 'right' });
      await page.locator('.vw-menu[data-name="opMenu"] [data-name="opBook"]').click();
      const res = page.locator('[data-form="TResEdit"]');
      await res.waitFor();
      assert.equal(await input(res, 'xUnit_id').inputValue(), unit);
      await res.locator('[data-name="btnDateIn"]').click();
      const cal = page.locator('[data-form="TTUniFormCalendar"]');
      await cal.waitFor();
      const tomorrow = new Date(Date.now() + 86400000);
      if (tomorrow.getDate() === 1) {
        // The days of the next month replace this month's in the server's answer.
        await cal.locator('[data-name="UniButton2"]').click();
        await waitForValue(() => input(cal, 'edtMonth').inputValue(), String(tomorrow.getMonth() + 1), 'the next month is shown');
      }
      await cal.locator('button', { hasText: new RegExp(`^${tomorrow.getDate()}$`) }).first().click();
      await cal.locator('[data-name="btnOk"]').click();
      await cal.waitFor({ state: 'detached' });
      await input(res, 'xCust_id').fill('1');
      await input(res, 'xCust_id').press('Tab');
      const guest = readDemoDatabase(start, 'SELECT Cust_name FROM Customers WHERE Hotel_ID = 1 AND Cust_id = 1').trim();
      await waitForValue(async () => (await res.locator('[data-name="lblCustName"]').innerText()).trim(), guest, 'the guest is named');
      await input(res, 'xCredits').fill('50');
      await input(res, 'xCredits').press('Tab');
      if (rtl) assert.equal(await res.evaluate(f => getComputedStyle(f).direction), 'rtl');
      await expectInside(res, 'reservation form');
      await shot(`reservation-${lang}-form.png`);

      // Save: the deposit is collected in a voucher whose save prints the receipt.
      await res.locator('[data-name="btnSave"]').click();
      const voucher = page.locator('[data-form="TVoucherCollect"]');
      await voucher.waitFor();
      assert.equal(Number(await input(voucher, 'xCredits').inputValue()), 50);
      const transId = Number(await input(voucher, 'xBill_id').inputValue());
      assert.ok(transId > 0, 'the voucher names the reservation');
      await voucher.locator('[data-name="btnSave"]').click();
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.waitFor();
      const src = await viewer.locator('iframe').getAttribute('src');
      const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
      assert.equal(pdf.status(), 200);
      const file = path.join(outDir, `reservation-${lang}-receipt.pdf`);
      writeFileSync(file, await pdf.body());
      // The extracted text of joined Arabic letters can come apart into pieces: compare without spaces.
      const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f\u202a-\u202e]+/g, '');
      assert.ok(text.includes('50.00'), 'the deposit is printed');
      assert.ok(text.includes(guest.replace(/\s+/g, '')), 'the guest is named');
      await viewer.locator('[data-name="btnClose"]').click();
      await viewer.waitFor({ state: 'detached' });
      await voucher.waitFor({ state: 'detached' });
      // Without the tourism link the reservation form stays open on the saved reservation.
      await res.locator('[data-name="btnClose"]').click();
      await res.waitFor({ state: 'detached' });
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && t.classList.contains('st-2')), unit);

      // The list holds it with its deposit.
      await menuItem('mReservations');
      const list = page.locator('[data-form="TListRes"]');
      await list.waitFor();
      const cellIs = (n, value) => page.locator(`td:nth-child(${n})`, { hasText: new RegExp(`^\\s*${value}\\s*$`) });
      const row = list.locator('[data-name="G"] tbody tr').filter({ has: cellIs(1, transId) });
      await row.waitFor();
      assert.equal(await row.count(), 1);
      assert.equal(await row.locator('td:nth-child(3)').innerText(), unit);
      await expectInside(list, 'reservation list');
      await shot(`reservation-${lang}-list.png`);
      await list.locator('[data-name="btnClose"]').click();
      await list.waitFor({ state: 'detached' });

      // The search finds it by the guest's name and unit, and turns it into a rent.
      await menuItem('mSearchReservations');
      const search = page.locator('[data-form="TSearchReservations"]');
      await search.waitFor();
      await input(search, 'xCust_name').fill(guest.split(' ')[0]);
      await input(search, 'xUnitNo').fill(unit);
      await search.locator('[data-name="btnFind"]').click();
      const found = search.locator('[data-name="G"] tbody tr').filter({ has: cellIs(2, transId) });
      await found.waitFor();
      // The dates and the guest's name show whole, not cut to an ellipsis.
      const cut = await found.evaluate(tr => {
        const heads = [...tr.closest('table').querySelectorAll('thead th')];
        return ['Trans_date', 'name_a', 'Date_in', 'Date_inH', 'Date_out', 'Date_outH'].flatMap(field => {
          const td = tr.children[heads.findIndex(th => th.dataset.field === field)];
          if (!td || !td.textContent.trim()) return [`${field} is empty`];
          return td.scrollWidth > td.clientWidth ? [`${field} "${td.textContent}" needs ${td.scrollWidth} in ${td.clientWidth}`] : [];
        });
      });
      assert.deepEqual(cut, [], 'the dates and the name of the found reservation are whole');
      await found.click();
      await shot(`reservation-${lang}-search.png`);
      await search.locator('[data-name="btnRent"]').click();
      const ask = page.locator('[data-form="MessageBox"]');
      await ask.waitFor();
      assert.match(await ask.innerText(), new RegExp(`\\(${transId}\\)`));
      // Booked for tomorrow: the question says the arrival is after the business day, and the clerk goes on.
      assert.match(await ask.innerText(), rtl ? /بعد يوم العمل الحالي/ : /after the current business day of/);
      await shot(`reservation-${lang}-convert-early.png`);
      await ask.locator('button').first().click();
      await page.waitForFunction(u => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === u && t.classList.contains('st-1')), unit);
      const done = page.locator('[data-form="MessageBox"]');
      await done.waitFor();
      await done.locator('button').first().click();
      await search.locator('[data-name="btnClose"]').click();
      await search.waitFor({ state: 'detached' });

      // The rented tile names the guest.
      await tile.hover();
      const panel = named('HinTUniPanel');
      await panel.waitFor({ state: 'visible' });
      assert.ok((await panel.innerText()).includes(guest), 'the hover panel names the guest');
      await shot(`reservation-${lang}-tile.png`);

      // The stay counts the night before the booked arrival (two nights, or three before the business
      // day starts), and its cost is that many nights.
      await page.mouse.move(0, 0);
      await tile.click({ button: 'right' });
      await settled(page, () => page.locator('.vw-menu[data-name="opMenu"] [data-name="opEditRent"]').click());
      const rent = page.locator('[data-form="TRenTuniEdit"]');
      await rent.waitFor();
      const amount = async name => Number((await input(rent, name).inputValue()).replace(/,/g, ''));
      const nights = await amount('xFreq');
      assert.ok(nights >= 2, `the night before the arrival is a booked night (${nights})`);
      assert.ok(Math.abs(await amount('xCost') - nights * await amount('xRate')) < 0.01, 'the cost is the nights');
      // No. of days takes no stay of no days.
      await input(rent, 'xFreq').fill('0');
      await input(rent, 'xFreq').press('Tab');
      const refused = page.locator('.vw-message').last();
      await refused.waitFor();
      assert.match(await refused.innerText(), rtl ? /لا تقل عن 1/ : /must be at least 1/);
      await shot(`reservation-${lang}-days-refused.png`);
      // The days and the Cancel are read once the refusal and its answer are all in.
      await settled(page, () => page.keyboard.press('Enter'));
      await refused.waitFor({ state: 'detached' }).catch(() => {});
      assert.equal(await amount('xFreq'), nights, 'the stay keeps its days');
      const cancel = rent.locator('[data-name="btnCancel"] button:enabled, [data-name="btnCancel"]:enabled');
      if (await cancel.count()) await cancel.first().click();
      await rent.locator('[data-name="btnClose"]').click();
      await rent.waitFor({ state: 'detached' });
    };

    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'reservation-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
