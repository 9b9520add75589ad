// End to end: a clerk corrects a group at the desk of the demo hotel. A group rent of three single
// rooms for two nights (the date out picked on the search's Hijri calendar, a spare room taken off the
// offer by the unit grid's Delete) takes a night more (saved by F12 from the box typed in), then
// another unit type, then a unit more, and loses a unit row: after each step the group's total, the
// tiles of the units it took and gave back, the group's invoice and the guest's balance follow; on its
// line grid Ctrl+Del asks before the line goes and F4 opens the search. Then a group reservation of
// four units takes a unit more, other persons and a longer stay on its line (saved by F12), then
// another unit type (its units cancelled as any reservation is), prints the hotel's reservation list, and its conversion gives rents that match
// the edited line. A guest of the group rent then changes room on the board, and a group reservation
// booked for tomorrow is refused conversion with its date until its line moves to today, its header with it
// (the header's dates typed on their own are refused).
// In Arabic the line of the group rent takes a night more, right to left: the moved guest's bill,
// invoice and the guest's balance count each night once; closing over an edited line asks in both
// languages, and the tomorrow's group is moved and converted again. On the group rent form a date box
// looks as the boxes beside it do: greyed while read-only (the header's, which shows its lines' period, always),
// a box to type in otherwise. Run by CTest
// (browser_group_edit) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/group_edit.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, changeDemoDatabase, closeRoomChangeVoucher, deskTools, inBothLanguages, openBrowser, loginToDemo,
  pickFirstGuest as firstGuest, readDemoDatabase, searchNewGroupReservation, settled, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// A figure as the forms show it: "1,234.50", a left-to-right mark before a minus, "" for 0.
const figure = text => Number(text.replace(/[^0-9.\-]/g, '') || 0);

// The group reservation form keeps what the clerk typed until asked, in both languages: a group of
// one unit for one night takes a remark and two nights on its header and two nights on its line;
// Close asks "Save changes?" (Cancel keeps all of it), F12 saves the line and the header's typed
// values stay, and Ctrl+F5 asks before the refresh (Yes saves the header, which the form then shows).
import * as desk from './server.mjs';

test('group edit: the group reservation form loses no typed work unasked', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await desk.openBrowser(tools, root, 'vw-group-typed-');
  const { input, operation, answer, closeForm } = desk.deskTools(page);
  const saveQuestion = /Save changes\?|هل تريد حفظ التغييرات؟/;
  try {
    await desk.inBothLanguages(page, port, async lang => {
      await desk.loginToDemo(page);
      // Two nights, so that the unit the search offers is free for both whatever is booked after them.
      const group = await desk.bookGroupOfFirstGuest(page, 2, 1);
      const total = async () => figure(await input(group, 'xTotal_Cost').inputValue());
      const nights = await waitForValue(total, v => v > 0, 'the group costs its nights');

      const remark = `typed ${lang}`;
      const typed = async () => [await input(group, 'xRemarks').inputValue(), await input(group, 'xFreq').inputValue(),
        await input(group, 'xLineFreq').inputValue()];
      await input(group, 'xRemarks').fill(remark);
      await input(group, 'xFreq').fill('1');
      await input(group, 'xLineFreq').fill('1');
      await group.locator('[data-name="btnClose"]').click();
      assert.match(await answer(/Cancel|إلغاء/), saveQuestion);
      assert.deepEqual(await typed(), [remark, '1', '1']);

      // F12 from the line's box saves the line; the header's typed values stay.
      await input(group, 'xLineFreq').press('F12');
      await waitForValue(total, nights / 2, 'the line holds one night');
      assert.deepEqual(await typed(), [remark, '1', '1']);

      // Ctrl+F5 from the remark asks first: Cancel keeps it, Yes saves the header.
      await input(group, 'xRemarks').press('Control+F5');
      assert.match(await answer(/Cancel|إلغاء/), saveQuestion);
      assert.equal(await input(group, 'xRemarks').inputValue(), remark);
      await input(group, 'xRemarks').press('Control+F5');
      assert.match(await answer(/Yes|نعم/), saveQuestion);
      await closeForm(group);
      await operation('mReservationGroups');
      await group.waitFor();
      await waitForValue(typed, [remark, '1', '1'], 'the saved header and line are shown again');
      await closeForm(group);
    });
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'group-typed-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

// Every typed box counts on both group forms, in both languages. On the group reservation form a
// Frequency typed alone on the header (its Date out moves with it) makes Close ask, and so does a line's
// Units on the window's close box. On both forms a click on the other line of the grid while a line is
// typed asks: Cancel stays on the typed line, No shows the other line as stored, Yes saves the typed one.
// On the group rent form F12 saves the line and the remark typed on the header stays, still asked about.
test('group edit: every typed box counts on both group forms', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await desk.openBrowser(tools, root, 'vw-group-boxes-');
  const { form, input, operation, answer } = desk.deskTools(page);
  const saveQuestion = /Save changes\?|هل تريد حفظ التغييرات؟/;
  const [yes, no, cancel] = [/Yes|نعم/, /No|لا/, /Cancel|إلغاء/];
  const value = (f, name) => () => input(f, name).inputValue();
  // The nights of a group's lines as the database holds them, in the lines' order.
  const storedNights = sql => String(desk.readDemoDatabase(start, `SELECT group_concat(Freq) FROM (${sql})`))
    .split(',').map(Number);
  // A search of the group forms: one unit for the first guest; of the first unit type from `firstType`
  // on that has a unit free (the rounds before took some), when it is given.
  const searchOne = async (search, firstType) => {
    await search.waitFor();
    await input(search, 'xRequiredRentedUnits').fill('1');
    await desk.pickFirstGuest(page, search);
    const find = search.locator('[data-name="btnFind"]');
    const found = search.locator('[data-name="G"] tbody tr');
    if (firstType === undefined) {
      await find.click();
      await found.first().waitFor();
    } else {
      const types = search.locator('[data-name="dlUnitType"] select');
      const count = await types.locator('option').count();
      for (let i = 0; !(await found.count()); i++) {
        assert.ok(i < count, 'a unit type has a unit free');
        await types.selectOption({ index: (firstType + i) % count });
        await desk.answered(page, find, () => find.click());
      }
    }
    if (await search.locator('[data-name="btnSelectAll"]').count()) {
      await search.locator('[data-name="btnSelectAll"]').click();
      await search.locator('[data-name="btnSelectAllD"]').click();
    }
    await search.locator('[data-name="btnOKFinish"]').click();
    await search.waitFor({ state: 'detached' });
  };
  // The other line clicked while a line is typed: Cancel stays on it, No shows the other as stored, and
  // the other line typed then Yes saves it. `nights` reads the lines' stored nights from the database.
  const otherLine = async (f, grid, box, nights) => {
    const lines = f.locator(`[data-name="${grid}"] tbody tr`);
    await lines.nth(1).waitFor();
    await lines.nth(0).click();
    const stored = nights();
    await waitForValue(value(f, box), String(stored[0]), 'the first line is shown');
    await input(f, box).fill(String(stored[0] + 2));
    await lines.nth(1).click();
    assert.match(await answer(cancel), saveQuestion);
    assert.equal(await input(f, box).inputValue(), String(stored[0] + 2));
    await lines.nth(1).click();
    assert.match(await answer(no), saveQuestion);
    await waitForValue(value(f, box), String(stored[1]), 'the other line as stored');
    assert.deepEqual(nights(), stored);
    await input(f, box).fill(String(stored[1] + 1));
    await lines.nth(0).click();
    assert.match(await answer(yes), saveQuestion);
    await waitForValue(value(f, box), String(stored[0]), 'the first line is shown again');
    await waitForValue(async () => nights(), [stored[0], stored[1] + 1], 'the second line saved, the first as it was');
  };
  try {
    await desk.inBothLanguages(page, port, async lang => {
      await desk.loginToDemo(page);
      // ---- A group reservation of two lines of a unit each, for two nights.
      const group = await desk.bookGroupOfFirstGuest(page, 2, 1);
      await group.locator('[data-name="btnAdd2"]').click();
      const more = form('TUnitsOperationSearch');
      await more.waitFor();
      await input(more, 'xFreq').fill('2');
      await searchOne(more);
      await group.locator('[data-name="GLines"] tbody tr').nth(1).waitFor();

      const dateOut = await input(group, 'xDate_out').inputValue();
      await input(group, 'xFreq').fill('3');
      await input(group, 'xFreq').press('Tab');
      await waitForValue(value(group, 'xDate_out'), v => v !== dateOut, 'the date out follows the frequency');
      await group.locator('[data-name="btnClose"]').click();
      assert.match(await answer(cancel), saveQuestion);
      assert.equal(await input(group, 'xFreq').inputValue(), '3');
      await group.locator('[data-name="btnCancel"]').click();
      await waitForValue(value(group, 'xFreq'), '2', 'the header as stored');

      await input(group, 'xLineUnits').fill('2');
      await input(group, 'xLineUnits').press('Tab');
      await group.locator('.vw-close').first().click();
      assert.match(await answer(cancel), saveQuestion);
      assert.equal(await input(group, 'xLineUnits').inputValue(), '2');
      await group.locator('[data-name="btnCancel2"]').click();
      await waitForValue(value(group, 'xLineUnits'), '1', 'the line as stored');

      const groupNo = Number(await input(group, 'xMain_Trans_id').inputValue());
      await otherLine(group, 'GLines', 'xLineFreq', () => storedNights(`SELECT Freq FROM Reservations_Group
        WHERE Hotel_id = 1 AND Main_Trans_id = ${groupNo} ORDER BY Main_Trans_Row`));
      await page.screenshot({ path: path.join(outDir, `group-boxes-${lang}-reservation.png`) });
      await group.locator('[data-name="btnClose"]').click();
      await group.waitFor({ state: 'detached' });

      // ---- A group rent of two lines: a unit of the first type, then one of the second (F4's search).
      await operation('mRentGroups');
      const rent = form('TRentGroupEdit');
      await rent.waitFor();
      // The line's boxes are read-only together while no line is shown (the first round's empty form), and
      // its date box looks as the others do, greyed then; the header's date box, which shows the lines' period
      // and takes nothing typed, looks as the read-only boxes beside it do.
      const look = name => rent.locator(`[data-name="${name}"] input`).first()
        .evaluate(i => `${i.readOnly} ${getComputedStyle(i).backgroundColor} ${getComputedStyle(i).color}`);
      const lineLooks = async () => [await look('xTypeDate_in'), await look('xTypeFreq')];
      const [lineDate] = await waitForValue(lineLooks, ([date, freq]) => date === freq,
        `the line's date box looks as its other boxes [${lang}]`);
      if (lang === 'en') assert.match(lineDate, /^true /, 'no line is shown yet: the line\'s boxes are read-only');
      assert.equal(await look('xDate_in'), await look('xDate_out'), `the header's date box looks read-only [${lang}]`);
      assert.equal(await look('xFreq'), await look('xDate_out'), `the header's frequency looks read-only [${lang}]`);
      await rent.locator('[data-name="btnAdd"]').click();
      await searchOne(form('TRentUnitsOperationSearch'), 0);
      await rent.locator('[data-name="GTypes"] tbody tr').first().waitFor();
      await rent.locator('[data-name="btnAddType"]').click();
      await searchOne(form('TRentUnitsOperationSearch'), 1);
      await rent.locator('[data-name="GTypes"] tbody tr').nth(1).waitFor();

      // F12 saves the line; the remark typed on the header stays.
      const total = async () => figure(await input(rent, 'xTotal_Cost').inputValue());
      const before = await total();
      const remark = `late arrival ${lang}`;
      await rent.locator('[data-name="GTypes"] tbody tr').first().click();
      const nights = Number(await waitForValue(value(rent, 'xTypeFreq'), v => Number(v) > 0, 'the first line is shown'));
      await input(rent, 'xRemarks').fill(remark);
      await input(rent, 'xTypeFreq').fill(String(nights + 1));
      await input(rent, 'xTypeFreq').press('F12');
      await waitForValue(total, v => v > before, 'the line takes a night more');
      assert.equal(await input(rent, 'xRemarks').inputValue(), remark);

      const rentNo = Number(await input(rent, 'xMain_Bill_id').inputValue());
      await otherLine(rent, 'GTypes', 'xTypeFreq', () => storedNights(`SELECT Freq FROM Bills_AGroups
        WHERE Hotel_id = 1 AND Main_Bill_id = ${rentNo} ORDER BY Main_Row_id`));
      assert.equal(await input(rent, 'xRemarks').inputValue(), remark);
      await page.screenshot({ path: path.join(outDir, `group-boxes-${lang}-rent.png`) });
      await rent.locator('[data-name="btnClose"]').click();
      assert.match(await answer(no), saveQuestion);
      await rent.waitFor({ state: 'detached' });
    });
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'group-boxes-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

test('group edit: a group rent and a group reservation corrected line by line', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-group-edit-');
  mkdirSync(outDir, { recursive: true });
  const { named, form, input, operation, answer, closeForm } = deskTools(page);
  // Picks the item of a list box whose text holds `text`.
  const choose = async (f, name, text) => {
    const box = f.locator(`[data-name="${name}"] select`);
    const items = await box.locator('option').allInnerTexts();
    await box.selectOption({ index: items.findIndex(t => t.includes(text)) });
  };
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  // Every tile's state class by unit; st-0 is a free unit. (The demo has guests who overstay: their
  // rooms are not offered, and only rooms free before are expected free again.)
  const states = async () => Object.fromEntries(await page.locator('.vw-tile').evaluateAll(ts => ts.map(t =>
    [t.querySelector('.vw-tile-cap').innerText.trim(), [...t.classList].find(c => c.startsWith('st-'))])));
  const taken = async unit => (await states())[unit] !== 'st-0';
  const givenBack = async (before, units) => {
    const free = units.filter(u => before[u] === 'st-0');
    for (const u of free) assert.ok(!(await taken(u)), `${u} is free again`);
  };
  const pickFirstGuest = f => firstGuest(page, f);
  const cells = async (f, grid, column) => f.locator(`[data-name="${grid}"] tbody tr`).evaluateAll(
    (rows, c) => rows.map(r => r.querySelectorAll('td')[c]?.innerText.trim()), column);
  // The PDF a print button shows, kept in out/ as `name` and read back as text.
  const printed = async (f, button, name) => {
    await f.locator(`[data-name="${button}"]`).click();
    const viewer = form('TFormUrlView').last();
    await viewer.waitFor();
    const src = await viewer.locator('iframe').getAttribute('src');
    const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
    const file = path.join(outDir, name);
    writeFileSync(file, await pdf.body());
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    await closeForm(viewer);
    return text;
  };
  // The day number the calendar opens on (today) is picked `ahead` days on, across a month's end.
  const pickDay = async (ahead) => {
    const calendar = form('TTUniFormCalendar');
    await calendar.waitFor();
    const days = calendar.locator('[data-name="PDays"] button:enabled');
    const today = Number(await input(calendar, 'edtDay').inputValue());
    const monthDays = await days.count();
    const nextMonth = today + ahead > monthDays;
    if (nextMonth) await calendar.locator('[data-name="UniButton2"]').click();
    await days.nth((nextMonth ? today + ahead - monthDays : today + ahead) - 1).click();
    await calendar.locator('[data-name="btnOk"]').click();
    await calendar.waitFor({ state: 'detached' });
  };
  // A group reservation of one room for tomorrow is refused conversion, with its date, before any
  // question; its line moved to today, its header with it, it converts.
  // The group reservations window and the search for a new one, asking for units for nights.
  const newGroupReservation = (nights, units) => searchNewGroupReservation(page, nights, units);
  const arrivingTomorrow = async (lang) => {
    const { group, search } = await newGroupReservation(1, 1);
    await search.locator('[data-name="btn_From"]').click();
    await pickDay(1);
    await pickFirstGuest(search);
    await search.locator('[data-name="btnFind"]').click();
    await search.locator('[data-name="G"] tbody tr').first().waitFor();
    await search.locator('[data-name="g2"] tbody tr').first().waitFor();
    // Only rooms free tonight too can move in today: the others leave the offer.
    const now = await states();
    const offered = async () => cells(search, 'g2', 1);
    for (let busy; (busy = (await offered()).findIndex(u => now[u] !== 'st-0')) >= 0;) {
      const unit = (await offered())[busy];
      await search.locator('[data-name="g2"] tbody tr').nth(busy).click();
      await search.locator('[data-name="btnDelete2"]').click();
      await waitForValue(offered, list => !list.includes(unit), `${unit} leaves the offer`);
    }
    assert.ok((await offered()).length > 0, 'a room is free tonight and tomorrow');
    await search.locator('[data-name="btnSelectAll"]').click();
    await search.locator('[data-name="btnSelectAllD"]').click();
    await search.locator('[data-name="btnOKFinish"]').click();
    await search.waitFor({ state: 'detached' });
    const rows = group.locator('[data-name="GUnits"] tbody tr');
    await rows.first().waitFor();
    const dateIn = group.locator('[data-name="xDate_in"] input[type="text"]');
    const today = await input(group, 'xTrans_date').inputValue();
    const tomorrow = await dateIn.inputValue();
    assert.notEqual(tomorrow, today);
    await group.locator('[data-name="btnRent"]').click();
    const refusal = await answer();
    assert.match(refusal, /Future rent not allowed|لا يسمح بتاجير مستقبلى/);
    assert.ok(refusal.includes(tomorrow), `the refusal names ${tomorrow}`);

    // The header's dates follow its line: typed on their own they are refused, and Cancel shows them again.
    await dateIn.fill(today);
    await dateIn.press('Tab');
    await group.locator('[data-name="btnSave"]').click();
    assert.match(await answer(), /The group's dates follow its lines|تواريخ المجموعة تتبع أسطرها/);
    await group.locator('[data-name="btnCancel"]').click();
    await waitForValue(() => dateIn.inputValue(), tomorrow, 'the header as stored');
    await group.locator('[data-name="btn_Date_in"]').click();
    await pickDay(0);
    // The calendar gone, the key goes to the window on top: the group's.
    await page.keyboard.press('F12');
    // The unit row's "In" reads as its "Date", the day it was booked: today; the header follows its line.
    await waitForValue(async () => [(await cells(group, 'GUnits', 2))[0], (await cells(group, 'GUnits', 0))[0]],
      ([unitIn, lineIn]) => unitIn === lineIn, 'the unit row arrives today');
    await waitForValue(async () => [figure(await input(group, 'xFreq').inputValue()), await dateIn.inputValue()], [1, today],
      'the header arrives today with its line');
    await shot(`group-edit-${lang}-moved-to-today.png`);
    await group.locator('[data-name="btnRent"]').click();
    assert.match(await answer(/Yes|نعم/), /will be converted to rent|سيتم تحويل الحجز/);
    assert.match(await answer(), /converted to rent|تم تحويل الحجز الى تأجير/);
    await closeForm(group);
  };
  let movedTo;
  try {
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);

    // ---- The group rent: three single rooms for two nights.
    const atStart = await states();
    await operation('mRentGroups');
    const rent = form('TRentGroupEdit');
    await rent.waitFor();
    await rent.locator('[data-name="btnAdd"]').click();
    const search = form('TRentUnitsOperationSearch');
    await search.waitFor();
    await choose(search, 'dlUnitType', 'Single Room');
    await input(search, 'xRequiredRentedUnits').fill('3');
    // Two nights: the date out two days on, picked on the Hijri calendar; the nights follow it.
    await search.locator('[data-name="btn_ToH"]').click();
    const calendar = form('TTUniFormCalendar');
    await calendar.waitFor();
    const days = calendar.locator('[data-name="PDays"] button:enabled');
    const today = Number(await input(calendar, 'edtDay').inputValue());
    const monthDays = await days.count();
    const nextMonth = today + 2 > monthDays;
    if (nextMonth) {
      // The days of the next month replace this month's in the server's answer.
      const month = Number(await input(calendar, 'edtMonth').inputValue());
      await calendar.locator('[data-name="UniButton2"]').click();
      await waitForValue(async () => Number(await input(calendar, 'edtMonth').inputValue()), month % 12 + 1, 'the next month is shown');
    }
    await days.nth((nextMonth ? today + 2 - monthDays : today + 2) - 1).click();
    await calendar.locator('[data-name="btnOk"]').click();
    await calendar.waitFor({ state: 'detached' });
    await waitForValue(() => input(search, 'xFreq').inputValue(), '2', 'two nights to the picked date out');
    await pickFirstGuest(search);
    await search.locator('[data-name="btnFind"]').click();
    await search.locator('[data-name="G"] tbody tr').first().waitFor();
    // A room the spread left unticked leaves the offer through the unit grid's own Delete.
    const offered = async () => cells(search, 'g2', 1);
    const spare = (await cells(search, 'g2', 0)).findIndex(tick => !tick);
    assert.ok(spare >= 0, 'a single room is left over');
    const before = await offered();
    const spareUnit = before[spare];
    await search.locator('[data-name="g2"] tbody tr').nth(spare).click();
    await search.locator('[data-name="btnDelete2"]').click();
    await waitForValue(offered, before.filter(u => u !== spareUnit), 'the spare room leaves the offer');
    await shot('group-edit-en-search.png');
    await search.locator('[data-name="btnOKFinish"]').click();
    await search.waitFor({ state: 'detached' });
    const units = rent.locator('[data-name="GUnits"] tbody tr');
    await units.nth(2).waitFor();
    assert.equal(await units.count(), 3);
    // Three rooms, two nights at 200, 15 % tax.
    const total = async () => figure(await input(rent, 'xTotal_Cost').inputValue());
    assert.equal(await total(), 1380);
    const singles = await cells(rent, 'GUnits', 4);
    for (const u of singles) assert.ok(await taken(u), `${u} is rented`);
    assert.ok(!singles.includes(spareUnit), 'the deleted room is not placed');
    await shot('group-edit-en-rent.png');

    // A night more on the line, saved by F12 from the box just typed in: every unit's bill, the group
    // and the guest follow.
    const balanceBefore = figure(await input(rent, 'xCustBalance').inputValue());
    await input(rent, 'xTypeFreq').fill('3');
    await input(rent, 'xTypeFreq').press('F12');
    await waitForValue(total, 2070, 'the group costs three nights');
    assert.deepEqual(await cells(rent, 'GUnits', 6), ['600.00', '600.00', '600.00']);
    assert.equal(figure(await input(rent, 'xCustBalance').inputValue()) - balanceBefore, 690);

    // In a box Ctrl+Del is the box's own (it deletes the word after the caret), not the line's delete.
    await input(rent, 'xTypeFreq').fill('35');
    await input(rent, 'xTypeFreq').press('Home');
    await input(rent, 'xTypeFreq').press('Control+Delete');
    assert.equal(await input(rent, 'xTypeFreq').inputValue(), '');
    // An edited line is unsaved work: closing the form asks, Cancel keeps it with the typed value,
    // and the line's own Cancel leaves nothing to ask about.
    await input(rent, 'xTypeFreq').fill('5');
    await input(rent, 'xTypeFreq').press('Tab');
    await rent.locator('[data-name="btnClose"]').click();
    assert.match(await answer(/Cancel/), /Save changes\?/);
    assert.equal(await input(rent, 'xTypeFreq').inputValue(), '5');
    await rent.locator('[data-name="btnCancelType"]').click();
    await waitForValue(() => input(rent, 'xTypeFreq').inputValue(), '3', 'the line as it was saved');

    // Double rooms instead: the singles are free again, three doubles are rented at their rate.
    await choose(rent, 'cbUnit_type', 'Double Room');
    await waitForValue(async () => figure(await input(rent, 'xTypeRate').inputValue()), 300, 'the double room rate');
    await rent.locator('[data-name="btnSaveType"]').click();
    await waitForValue(total, 3105, 'three doubles for three nights');
    await givenBack(atStart, singles);
    const doubles = await cells(rent, 'GUnits', 4);
    assert.equal(doubles.length, 3);
    for (const u of doubles) assert.ok(await taken(u), `${u} is rented`);

    // A unit more.
    await input(rent, 'xTypeUnits').fill('4');
    await input(rent, 'xTypeUnits').press('Tab');
    await rent.locator('[data-name="btnSaveType"]').click();
    await waitForValue(total, 4140, 'four doubles');
    assert.equal(await units.count(), 4);
    await shot('group-edit-en-four.png');

    // A unit row removed: its room is free, the group and the guest lose its bill.
    const gone = (await cells(rent, 'GUnits', 4))[3];
    await units.nth(3).click();
    await rent.locator('[data-name="btnDeleteUnit"]').click();
    assert.match(await answer(/Yes|نعم/), /Delete this record/);
    await waitForValue(total, 3105, 'three doubles again');
    assert.equal(await units.count(), 3);
    await givenBack(atStart, [gone]);
    assert.equal(figure(await input(rent, 'xCustBalance').inputValue()) - balanceBefore, 3105 - 1380);
    await shot('group-edit-en-edited.png');


    // The group's invoice holds what the group now costs.
    const text = (await printed(rent, 'btnPrintAll', 'group-edit-en-invoice.pdf')).replace(/\s+/g, '');
    assert.ok(text.includes('3,105.00') || text.includes('3105.00'), 'the invoice holds the edited total');
    // The line's keys on its grid: Ctrl+Del asks before the line goes (No keeps it), F4 opens the
    // search for more lines.
    const types = rent.locator('[data-name="GTypes"]');
    await types.locator('tbody tr').first().click();
    await types.press('Control+Delete');
    assert.match(await answer(/No|لا/), /Delete this record/);
    await types.press('F4');
    const more = form('TRentUnitsOperationSearch');
    await more.waitFor();
    await more.locator('[data-name="btnCancel3"]').click();
    await more.waitFor({ state: 'detached' });
    assert.equal(await total(), 3105);
    await closeForm(rent);

    // ---- The group reservation: four units, then a unit more, other persons, a night more.
    const { group, search: resSearch } = await newGroupReservation(2, 4);
    await pickFirstGuest(resSearch);
    await resSearch.locator('[data-name="btnFind"]').click();
    await resSearch.locator('[data-name="G"] tbody tr').first().waitFor();
    await resSearch.locator('[data-name="btnSelectAll"]').click();
    await resSearch.locator('[data-name="btnSelectAllD"]').click();
    await resSearch.locator('[data-name="btnOKFinish"]').click();
    await resSearch.waitFor({ state: 'detached' });
    const resUnits = group.locator('[data-name="GUnits"] tbody tr');
    await resUnits.nth(3).waitFor();
    assert.equal(await resUnits.count(), 4);
    // A unit more takes the type's least persons per unit; then two persons a unit.
    await input(group, 'xLineUnits').fill('5');
    await input(group, 'xLineUnits').press('Tab');
    await waitForValue(() => input(group, 'xLinePersons').inputValue(), '5', 'the persons follow the units');
    await input(group, 'xLinePersons').fill('10');
    await input(group, 'xLineFreq').fill('3');
    await input(group, 'xLineFreq').press('F12');
    await resUnits.nth(4).waitFor();
    assert.equal(await resUnits.count(), 5);
    const singleRes = await cells(group, 'GUnits', 1);
    // Five units for three nights at 200, two persons each.
    assert.equal(figure(await input(group, 'xTotal_Cost').inputValue()), 3000);
    assert.deepEqual(await cells(group, 'GUnits', 7), ['2', '2', '2', '2', '2']);
    await shot('group-edit-en-reservation.png');

    // Double rooms instead: the line's five singles are cancelled as any reservation is (its question,
    // then the cancellation's reason), and a double is booked in their place at its rate (the group
    // rent holds the demo's free doubles but the one it gave back; a guest past his check-out holds his).
    await choose(group, 'xUnit_Type', 'Double');
    await waitForValue(async () => figure(await input(group, 'xLineRate').inputValue()), 300, 'the double room rate');
    await input(group, 'xLineUnits').fill('1');
    await input(group, 'xLineUnits').press('Tab');
    await group.locator('[data-name="btnSave2"]').click();
    assert.match(await answer(/Yes|نعم/), /will delete Reservation no:\d+(,\d+){4}/);
    const reason = form('TSCTHCancelBookingParForm');
    await reason.waitFor();
    await reason.locator('[data-name="btnOk"]').click();
    await reason.waitFor({ state: 'detached' });
    await waitForValue(async () => figure(await input(group, 'xTotal_Cost').inputValue()), 900, 'a double, three nights');
    assert.equal(await resUnits.count(), 1);
    const booked = await cells(group, 'GUnits', 1);
    for (const u of booked) assert.ok(!singleRes.includes(u), `${u} is a double`);
    await shot('group-edit-en-reservation-type.png');

    // The units tab prints the hotel's reservation list: the cancelled singles are on it too.
    const list = await printed(group, 'btnPrint', 'group-edit-en-reservation-list.pdf');
    for (const u of [...singleRes, ...booked]) assert.match(list, new RegExp(`\\b${u}\\b`), `${u} is listed`);

    await group.locator('[data-name="btnRent"]').click();
    assert.match(await answer(/Yes|نعم/), /will be converted to rent/);
    assert.match(await answer(), /converted to rent/);
    await closeForm(group);

    // The rents are the edited line: its double, three nights.
    await operation('mRentGroups');
    const converted = form('TRentGroupEdit');
    await converted.waitFor();
    await converted.locator('[data-name="GUnits"] tbody tr').first().waitFor();
    assert.deepEqual((await cells(converted, 'GUnits', 4)).sort(), [...booked].sort());
    assert.equal(await input(converted, 'xTypeFreq').inputValue(), '3');
    for (const u of booked) assert.ok(await taken(u), `${u} is rented`);
    await closeForm(converted);

    // On the board the guest of one double changes room to a free single, whose bounds keep the rate:
    // the group costs what it did.
    const movedFrom = doubles.find(u => u !== gone);
    const tileOf = unit => page.locator('[data-name^="Unit_"]',
      { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) });
    await tileOf(movedFrom).click({ button: 'right' });
    await page.locator('.vw-menu[data-name="opMenu"] [data-name="opChangeRoom"]').click();
    const move = form('TChangeRoom');
    await move.waitFor();
    const options = await move.locator('[data-name="xUnitID2"] datalist option').evaluateAll(o => o.map(x => x.value));
    const free = await states();
    const item = options.find(o => /Single/.test(o) && free[o.split(':')[0].trim()] === 'st-0');
    assert.ok(item, 'a free single is offered');
    movedTo = item.split(':')[0].trim();
    await input(move, 'xUnitID2').fill(item);
    await input(move, 'xUnitID2').press('Tab');
    await waitForValue(() => input(move, 'xUnitType2').inputValue(), v => /Single/.test(v), 'the single is chosen');
    await move.locator('[data-name="btnOk"]').click();
    assert.match(await answer(/Yes/), /Attempt to transfer the guest/);
    await move.waitFor({ state: 'detached' });
    await closeRoomChangeVoucher(page);
    await waitForValue(async () => (await states())[movedTo], 'st-1', `${movedTo} is rented`);
    await operation('mRentGroups');
    await rent.waitFor();
    await rent.locator('[data-name="btnFirst"]').click();
    await waitForValue(total, 3105, 'the group costs what it did before the move');
    assert.ok((await cells(rent, 'GUnits', 4)).includes(movedTo), 'the new room is the group\'s');
    await closeForm(rent);
    await arrivingTomorrow('en');

    // ---- In Arabic the first group's line takes a night more, right to left.
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await loginToDemo(page);
    await operation('mRentGroups');
    const ar = form('TRentGroupEdit');
    await ar.waitFor();
    assert.equal(await ar.evaluate(e => getComputedStyle(e).direction), 'rtl');
    // The search in Arabic: its four date buttons and both grids' tools, right to left.
    await ar.locator('[data-name="btnAdd"]').click();
    const arSearch = form('TRentUnitsOperationSearch');
    await arSearch.waitFor();
    await shot('group-edit-ar-search.png');
    await arSearch.locator('[data-name="btnCancel3"]').click();
    await arSearch.waitFor({ state: 'detached' });
    await ar.locator('[data-name="btnFirst"]').click();
    await waitForValue(async () => figure(await input(ar, 'xTotal_Cost').inputValue()), 3105, 'the first group is shown');
    const arBalance = figure(await input(ar, 'xCustBalance').inputValue());
    await input(ar, 'xTypeFreq').fill('4');
    await input(ar, 'xTypeFreq').press('Tab');
    await ar.locator('[data-name="btnClose"]').click();
    assert.match(await answer(/إلغاء/), /هل تريد حفظ التغييرات/);
    await input(ar, 'xTypeFreq').press('F12');
    await waitForValue(async () => figure(await input(ar, 'xTotal_Cost').inputValue()), 4140, 'four nights of three doubles');
    // The room moved into takes the night on its own row: its bill is four nights, once each, as are
    // the group's total and the guest's balance.
    assert.equal(figure(await input(ar, 'xCustBalance').inputValue()) - arBalance, 1035);
    const movedRow = (await cells(ar, 'GUnits', 4)).indexOf(movedTo);
    await ar.locator('[data-name="GUnits"] tbody tr').nth(movedRow).click();
    const bill = (await printed(ar, 'btnPrintInvoice', 'group-edit-ar-moved-invoice.pdf')).replace(/\s+/g, '');
    assert.ok(bill.includes('1,380.00') || bill.includes('1380.00'), 'the moved room\'s invoice holds four nights');
    await shot('group-edit-ar-rent.png');
    assert.equal(await form('MessageBox').count(), 0, 'no error box');
    await closeForm(ar);
    await arrivingTomorrow('ar');
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'group-edit-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

// Back to back: a room free tonight whose next guest is booked from tomorrow is offered for tonight by
// the group reservation's search and booked without a question, in both languages.
test('group edit: back-to-back nights', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-group-nights-');
  const { form, input, closeForm } = deskTools(page);
  const day = shift => `CAST(strftime('%Y%m%d', 'now', 'localtime', '${shift} day') AS INTEGER)`;
  try {
    await inBothLanguages(page, port, async lang => {
      await loginToDemo(page);
      // A room with no guest in it and nothing booked from today on, booked from tomorrow for a night.
      const unit = readDemoDatabase(start, `SELECT u.Unit_id FROM Units u WHERE u.Hotel_id = 1 AND u.Status_id <> 4
        AND NOT EXISTS (SELECT 1 FROM Bills_b b WHERE b.Hotel_id = 1 AND b.Unit_id = u.Unit_id AND b.Checked_out = 0)
        AND NOT EXISTS (SELECT 1 FROM Reservations r WHERE r.Hotel_id = 1 AND r.Unit_id = u.Unit_id
          AND r.Deleted = 0 AND r.Date_out > ${day('+0')}) ORDER BY u.Unit_type, u.Unit_id`);
      changeDemoDatabase(start, `INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time,
        Cust_id, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Voucher_id, User_id, Deleted, RequiredCapacity)
        SELECT 1, MAX(Trans_id) + 1, ${day('+0')}, 0, 900, (SELECT MIN(Cust_id) FROM Customers WHERE Hotel_id = 1),
        '${unit}', ${day('+1')}, ${day('+2')}, 0, 200, 1, 0, 1, 0, 1 FROM Reservations WHERE Hotel_id = 1`);

      // The search for one room for tonight offers it.
      const { group, search } = await searchNewGroupReservation(page, 1, 1);
      await firstGuest(page, search);
      await search.locator('[data-name="btnFind"]').click();
      await search.locator('[data-name="G"] tbody tr').first().waitFor();
      await input(search, 'edUnit').fill(unit);
      await search.locator('[data-name="x11SpeedButton2"]').click();
      const offered = () => search.locator('[data-name="g2"] tbody tr').evaluateAll(
        rows => rows.map(r => [...r.querySelectorAll('td')].slice(0, 2).map(c => c.innerText.trim())));
      const row = (await waitForValue(offered, list => list.some(([, u]) => u === unit), `${unit} is offered tonight (${lang})`))
        .findIndex(([, u]) => u === unit);
      await search.locator('[data-name="g2"] tbody tr').nth(row).locator('td').nth(1).dblclick();
      await waitForValue(async () => (await offered())[row][0] !== '', true, `${unit} is ticked`);
      // A question over the unit would be there once the booking is answered to its end.
      await settled(page, () => search.locator('[data-name="btnOKFinish"]').click());
      await search.waitFor({ state: 'detached' });

      // Booked as it is, no question asked.
      const units = group.locator('[data-name="GUnits"] tbody tr');
      await units.first().waitFor();
      assert.deepEqual(await units.evaluateAll(rows => rows.map(r => r.querySelectorAll('td')[1]?.innerText.trim())), [unit]);
      assert.equal(await form('MessageBox').count(), 0, `no question over ${unit}`);
      await closeForm(group);
    });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
