// End to end, in English and in Arabic: a walk-in at the desk of the demo hotel for two nights, part
// paid, whose guest books his unit again himself from the day his stay ends. The booking asks no
// question (the two share no night); after a Refresh, twice, the tile still shows his check-in, the
// group rent search does not offer the unit tonight, and a preview of the invoice changes nothing in
// the bill, its rows or the guest's balance. Moved back two days, to the last day of his stay and the
// first of his booking, whose business day has begun (the road runs at about midday), the booking
// continues his stay: the stay's row has closed the minute before the day start, and his check-out bills
// the two nights he stayed and none of the booking's. Run by CTest (browser_continued_stay) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/continued_stay.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  answered, browserTools, changeDemoDatabase, closeViewers, deskTools, figure, inBothLanguages, loginToDemo, newGuestOf,
  openBrowser, pickFirstGuest, readDemoDatabase, settled, tileOf, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// A date yyyymmdd moved by whole days.
const shifted = (date, days) => {
  const d = new Date(Date.UTC(Math.floor(date / 10000), Math.floor(date / 100) % 100 - 1, date % 100 + days));
  return d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
};
// A date as the hover panel writes it: dd-mm-yyyy, or yyyy-mm-dd in Arabic.
const dashed = (date, lang) => {
  const [y, m, d] = [String(Math.floor(date / 10000)), String(Math.floor(date / 100) % 100).padStart(2, '0'),
    String(date % 100).padStart(2, '0')];
  return lang === 'ar' ? `${y}-${m}-${d}` : `${d}-${m}-${y}`;
};

test('continued stay: a booking from the day the stay ends waits, and the stay keeps its unit and its nights',
  { timeout: roadTimeout }, async () => {
    const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-continued-');
    const { named, form, input, operation, closeForm } = deskTools(page);
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const db = sql => readDemoDatabase(start, sql);
    const unitMenu = async (unit, item) => {
      await page.mouse.move(0, 0);
      await tileOf(page, unit).click({ button: 'right' });
      await menu.locator(`[data-name="${item}"]`).click();
    };
    const refresh = async () => {
      await answered(page, named('btnRefresh'), () => named('btnRefresh').click(), 60000);
    };
    const checkInShown = async unit => {
      await page.mouse.move(0, 0);
      await tileOf(page, unit).hover();
      await named('HinTUniPanel').waitFor({ state: 'visible' });
      return (await named('lblCheckIN').innerText()).trim();
    };
    try {
      mkdirSync(outDir, { recursive: true });
      await inBothLanguages(page, port, async lang => {
        await loginToDemo(page);
        await page.locator('[data-name^="Unit_"]').first().waitFor();
        // A free unit with nothing booked on it.
        const unit = db(`SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND Status_id = 0 AND Unit_id NOT IN
          (SELECT Unit_id FROM Reservations WHERE Deleted = 0) AND Unit_id NOT IN
          (SELECT Unit_id FROM Bills_b WHERE Checked_out = 0) ORDER BY Unit_id`);

        // The walk-in: a new guest for two nights, 50 paid with the check-in.
        await unitMenu(unit, 'opCheckIn');
        const rent = form('TRenTuniEdit');
        await rent.waitFor();
        await newGuestOf(page, rent, `Continued ${lang}`, `77${lang === 'ar' ? 2 : 1}`);
        await input(rent, 'xFreq').fill('2');
        await input(rent, 'xFreq').press('Tab');
        await waitForValue(async () => (await input(rent, 'xDate_out').inputValue()) !== '', true, 'a date out');
        await input(rent, 'xPayedAmount').fill('50');
        await input(rent, 'xPayedAmount').press('Tab');
        await rent.locator('[data-name="btnSave"]').click();
        await waitForValue(async () => Number(await input(rent, 'xBill_id').inputValue()) > 0, true, 'the stay is saved');
        // The receipt of the 50, and the collection of the rest, which the clerk leaves for later.
        await page.locator('[data-form="TFormUrlView"] iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
        await closeForm(form('TVoucherCollect'));
        await closeViewers(page);
        const checkedIn = (await rent.locator('[data-name="lblDateIn"]').innerText()).trim();
        await closeForm(rent);
        const bill = db(`SELECT Bill_id FROM Bills_b WHERE Hotel_id = 1 AND Unit_id = '${unit}' AND Checked_out = 0`);
        const cust = db(`SELECT Cust_id FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ${bill}`);
        const [dateIn, dateOut] = [db(`SELECT Date_in FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ${bill}`),
          db(`SELECT Date_out FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ${bill}`)];
        assert.equal(dateOut, shifted(dateIn, 2), 'two nights, leaving at the check-out of the day after tomorrow');

        // He books the unit again himself from the day his stay ends: no question, the booking is saved.
        await unitMenu(unit, 'opBook');
        const res = form('TResEdit');
        await res.waitFor();
        // The calendar's month is read once its opening is answered to its end.
        await settled(page, () => res.locator('[data-name="btnDateIn"]').click());
        const cal = form('TTUniFormCalendar');
        await cal.waitFor();
        if (Number(await input(cal, 'edtMonth').inputValue()) !== Math.floor(dateOut / 100) % 100) {
          const month = Number(await input(cal, 'edtMonth').inputValue());
          await cal.locator('[data-name="UniButton2"]').click();
          await waitForValue(async () => Number(await input(cal, 'edtMonth').inputValue()), month % 12 + 1, 'the next month is shown');
        }
        await cal.locator('button', { hasText: new RegExp(`^${dateOut % 100}$`) }).first().click();
        await cal.locator('[data-name="btnOk"]').click();
        await cal.waitFor({ state: 'detached' });
        await input(res, 'xCust_id').fill(String(cust));
        await input(res, 'xCust_id').press('Tab');
        await waitForValue(async () => (await res.locator('[data-name="lblCustName"]').innerText()).trim(), `Continued ${lang}`,
          'the guest is named');
        await answered(page, res.locator('[data-name="btnSave"]'), () => res.locator('[data-name="btnSave"]').click());
        assert.equal(await form('MessageBox').count(), 0, 'no question: the booking and the stay share no night');
        const booked = await waitForValue(async () => Number(await input(res, 'xTrans_id').inputValue()), v => v > 0,
          'the booking is saved');
        assert.equal(db(`SELECT Date_in FROM Reservations WHERE Hotel_id = 1 AND Trans_id = ${booked}`), dateOut);
        await shot(`continued-stay-${lang}-booked.png`);
        await closeForm(res);

        // A Refresh, twice: the stay runs on as it is, the tile shows his check-in.
        const money = () => db(`SELECT (SELECT group_concat(Total_cost || '/' || Credits || '/' || Added_Tax_amount, ';')
          FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ${bill}) || '|' || (SELECT group_concat(Row_id || '/' ||
          Checked_out || '/' || Date_out || '/' || Time_out || '/' || Freq || '/' || Cost, ';') FROM Bills_b WHERE
          Hotel_id = 1 AND Bill_id = ${bill}) || '|' || (SELECT Debits || '/' || Credits FROM Customers WHERE
          Hotel_id = 1 AND Cust_id = ${cust})`);
        const stayAsSaved = money();
        await refresh();
        await refresh();
        assert.equal(money(), stayAsSaved, 'the Refresh leaves the running stay alone');
        assert.equal(await waitForValue(() => checkInShown(unit), checkedIn, 'the hover shows his check-in'), checkedIn);
        assert.equal(checkedIn, dashed(dateIn, lang));
        await shot(`continued-stay-${lang}-hover.png`);
        await page.mouse.move(0, 0);

        // The group rent search does not offer the unit tonight.
        await operation('mRentGroups');
        const group = form('TRentGroupEdit');
        await group.waitFor();
        await group.locator('[data-name="btnAdd"]').click();
        const search = form('TRentUnitsOperationSearch');
        await search.waitFor();
        const typeName = db(`SELECT ${lang === 'ar' ? 'Name_a' : 'Name_e'} FROM UnitTypes WHERE Hotel_id = 1 AND
          Unit_type = (SELECT Unit_type FROM Units WHERE Hotel_id = 1 AND Unit_id = '${unit}')`);
        const types = search.locator('[data-name="dlUnitType"] select');
        const names = await types.locator('option').allInnerTexts();
        await types.selectOption({ index: names.findIndex(t => t.includes(typeName)) });
        await input(search, 'xRequiredRentedUnits').fill('1');
        await pickFirstGuest(page, search);
        await answered(page, search.locator('[data-name="btnFind"]'), () => search.locator('[data-name="btnFind"]').click());
        const offered = await search.locator('[data-name="G"] tbody tr').evaluateAll(rows => rows.map(r => {
          const heads = [...r.closest('table').querySelectorAll('thead th')];
          return r.children[heads.findIndex(th => th.dataset.field === 'Units_ID')]?.innerText || '';
        }).join(' '));
        assert.doesNotMatch(offered, new RegExp(`(^|[^0-9A-Za-z])${unit}([^0-9A-Za-z]|$)`), `${unit} is not offered tonight`);
        await shot(`continued-stay-${lang}-search.png`);
        await closeForm(search, 'btnCancel3');
        await closeForm(group);

        // A preview of the invoice changes nothing.
        await unitMenu(unit, 'opPreviewInvoice');
        await page.locator('[data-form="TFormUrlView"] iframe[data-vw-loaded]').waitFor({ state: 'attached', timeout: 30000 });
        await closeViewers(page);
        assert.equal(money(), stayAsSaved, 'the preview leaves the bill, its rows and the balance as they were');

        // Two days on, the last day of his stay and his booking's first, whose business day has begun:
        // moved back so, the Refresh continues his stay by the booking, and his check-out bills the two
        // nights he stayed, leaving what he owed for them.
        const owedForTheStay = db(`SELECT Total_cost - Credits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ${bill}`);
        const [newIn, newOut] = [shifted(dateIn, -2), shifted(dateOut, -2)];
        changeDemoDatabase(start, `UPDATE Bills_b SET Date_in = ${newIn}, Date_out = ${newOut} WHERE Hotel_id = 1 AND
          Bill_id = ${bill}`);
        const bookedOut = db(`SELECT Date_out FROM Reservations WHERE Hotel_id = 1 AND Trans_id = ${booked}`);
        changeDemoDatabase(start, `UPDATE Reservations SET Date_in = ${newOut}, Date_out = ${shifted(bookedOut, -2)}
          WHERE Hotel_id = 1 AND Trans_id = ${booked}`);
        await refresh();
        await refresh();
        assert.equal(db(`SELECT group_concat(Row_id || '/' || Checked_out || '/' || Date_in || '/' || Date_out, ';')
          FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ${bill}`), `1/1/${newIn}/${newOut};2/0/${newOut}/${
          shifted(bookedOut, -2)}`, 'the stay closed on the booking\'s first day, the booking going on as its second row');
        assert.equal(db(`SELECT Deleted FROM Reservations WHERE Hotel_id = 1 AND Trans_id = ${booked}`), 1,
          'the booking has ended');
        await unitMenu(unit, 'opCheckOut');
        const out = form('TCheckOut');
        await out.waitFor();
        const rate = db(`SELECT Rate FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ${bill} AND Row_id = 1`);
        await waitForValue(async () => figure(await named('xTotalCost_b_').innerText()), 2 * rate, 'the rent of both nights');
        assert.match(await named('xLabel13').innerText(), /Dues|المستحق/);
        assert.equal(figure(await named('xTotalDue_').innerText()), owedForTheStay, 'what is left to pay');
        await shot(`continued-stay-${lang}-checkout.png`);
        await closeForm(out);
      });
      assert.deepEqual(errors, []);
    } catch (e) {
      await shot('continued-stay-failure.png').catch(() => {});
      throw e;
    } finally {
      await close();
    }
  });
