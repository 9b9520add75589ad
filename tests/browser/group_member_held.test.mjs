// End to end, in English and in Arabic: a group member whose room another guest still holds. Two rooms are
// booked as a group for two nights from today; a walk-in guest is in the room of the second booking (the
// booking moved there in the database, as when a guest stays on in a booked room). The group's conversion
// converts the first room and answers, on the same box, with a line for the room it left: the stay that
// holds it, its invoice, guest and day out, and the reservation that stays booked. The group is converted,
// yet that booking keeps its Delete. The walk-in then moves to another room; the clerk checks the booking
// in from its tile, and it joins the group's own rent: the group's check-out lists both rooms.
// Run by CTest (browser_group_member_held, one test per language) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/group_member_held.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  bookGroupOfFirstGuest, browserTools, changeDemoDatabase, checkInPaidGuest, confirmChangeRoom, deskTools,
  inBothLanguages, loginToDemo, openBrowser, pickNewUnit, readDemoDatabase, tileOf, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('a group member held by another stay is named at the conversion and joins the same rent later', { timeout: roadTimeout },
  async () => {
    const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-group-held-');
    const { form, input, operation, answer, closeForm } = deskTools(page);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });
    const db = sql => readDemoDatabase(start, sql);
    // A unit free now and later: no live booking, no open stay, not out of service.
    const freeUnit = () => db(`SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND Status_id = 0 AND Unit_id NOT IN
      (SELECT Unit_id FROM Reservations WHERE Hotel_id = 1 AND Deleted = 0) AND Unit_id NOT IN
      (SELECT Unit_id FROM Bills_b WHERE Hotel_id = 1 AND Checked_out = 0) ORDER BY Unit_id`);
    const unitMenu = async (unit, item) => {
      await tileOf(page, unit).click({ button: 'right' });
      await page.locator(`.vw-menu[data-name="opMenu"] [data-name="${item}"]`).click();
    };
    try {
      mkdirSync(outDir, { recursive: true });
      await inBothLanguages(page, port, async lang => {
        const rtl = lang === 'ar';
        await loginToDemo(page);
        const group = await bookGroupOfFirstGuest(page, 2, 2);
        const groupNo = Number(await input(group, 'xMain_Trans_id').inputValue());
        assert.ok(groupNo > 0, `the group has its number [${lang}]`);
        await closeForm(group);
        const member = db(`SELECT MAX(Trans_id) FROM Reservations WHERE Hotel_id = 1 AND Main_Trans_id = ${groupNo}`);

        // A walk-in in a free room, and the group's second booking moved onto that room.
        const held = freeUnit();
        const guest = rtl ? 'نزيل باق' : 'Staying Guest';
        await checkInPaidGuest(page, held, guest, rtl ? '2098765411' : '1098765411');
        const stay = db(`SELECT Bill_id FROM Bills_b WHERE Hotel_id = 1 AND Unit_id = '${held}' AND Checked_out = 0`);
        changeDemoDatabase(start, `UPDATE Reservations SET Unit_id = '${held}' WHERE Hotel_id = 1 AND Trans_id = ${member}`);

        // The conversion: one room converted, the other named with the stay that holds it.
        await operation('mReservationGroups');
        const again = form('TResGroup');
        await again.waitFor();
        await waitForValue(() => input(again, 'xMain_Trans_id').inputValue(), String(groupNo), `the group [${lang}]`);
        await again.locator('[data-name="btnRent"]').click();
        assert.match(await answer(/Yes|نعم/), /will be converted to rent|سيتم تحويل الحجز/);
        await form('MessageBox').last().waitFor();
        await shot(`group-member-held-${lang}-answer.png`);
        const told = await answer();
        assert.match(told, /Reservasion converted to rent|تم تحويل الحجز الى تأجير/);
        const line = rtl
          ? `${held}: مشغولة بإقامة الفاتورة ${stay} (${guest})، وموعد مغادرتها`
          : `${held}: held by the stay of invoice ${stay} (${guest}), due out on`;
        assert.ok(told.includes(line), `the answer names the stay holding ${held} [${lang}]: ${told}`);
        assert.ok(told.includes(rtl ? `ويبقى الحجز ${member} قائماً` : `reservation ${member} stays booked`),
          `the answer says the booking stays [${lang}]: ${told}`);
        const rent = db(`SELECT Converted_Rent_BillID FROM Reservations_Group_Main WHERE Hotel_id = 1 AND Main_Trans_id = ${groupNo}`);
        assert.ok(rent > 0, `the group has its rent [${lang}]`);

        // Converted, the group keeps the booking left: its row has its Delete, the converted one not.
        const rows = again.locator('[data-name="GUnits"] tbody tr');
        await waitForValue(() => rows.count(), 2, `both bookings listed [${lang}]`);
        const deleteOn = async () => again.locator('[data-name="btnDel"]').evaluate(
          b => !(b.disabled || b.querySelector('button')?.disabled));
        await rows.nth(1).click();
        await waitForValue(deleteOn, true, `the booking left keeps its Delete [${lang}]`);
        await rows.nth(0).click();
        await waitForValue(deleteOn, false, `the converted booking has its stay [${lang}]`);
        await closeForm(again);

        // The walk-in moves to another room; the booking is checked in from its tile into the same rent.
        const other = freeUnit();
        await unitMenu(held, 'opChangeRoom');
        const move = form('TChangeRoom');
        await move.waitFor();
        await pickNewUnit(move, other);
        await confirmChangeRoom(page, move, held, other);
        if (/st-3\b/.test(await tileOf(page, held).getAttribute('class'))) await unitMenu(held, 'opChangeToFree');
        await waitForValue(async () => /st-(0|2)\b/.test(await tileOf(page, held).getAttribute('class')), true,
          `${held} is free for its booking [${lang}]`);
        // The tile's question, and the word of the conversion once its Yes is answered to its end.
        await unitMenu(held, 'opCheckIn');
        assert.match(await answer(/Yes|نعم/), rtl ? /تحويل الحجز/ : /Convert reservation to rent/,
          `the tile asks to convert [${lang}]`);
        assert.match(await answer(), rtl ? /^تم\s*$/m : /^done\s*$/m, `the conversion is done [${lang}]`);
        assert.equal(await form('MessageBox').count(), 0, `the conversion says nothing more [${lang}]`);
        await waitForValue(() => db(`SELECT a.Main_Bill_id FROM Bills_a a JOIN Reservations r ON r.Hotel_id = a.Hotel_id
          AND r.Converted_Rent_BillID = a.Bill_id WHERE r.Hotel_id = 1 AND r.Trans_id = ${member}`), rent,
          `the booking joins the group's rent ${rent} [${lang}]`);

        // The group's check-out lists both rooms of its rent.
        await operation('mCheckoutGroup');
        const out = form('TRentGroupCheckout');
        await out.waitFor();
        await out.locator('[data-name="btnLast"]').click();
        await waitForValue(() => input(out, 'xMain_Bill_id').inputValue(), String(rent), `the group's rent [${lang}]`);
        await waitForValue(() => out.locator('[data-name="lblCount"]').innerText(), t => t.includes('(2)'),
          `both rooms at the check-out [${lang}]`);
        await shot(`group-member-held-${lang}-checkout.png`);
        await closeForm(out);
      });
      assert.deepEqual(errors, []);
    } catch (e) {
      await page.screenshot({ path: path.join(outDir, 'group-member-held-failure.png') }).catch(() => {});
      throw e;
    } finally {
      await close();
    }
  });
