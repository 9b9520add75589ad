// End to end: the room board of the demo hotel in English and in Arabic. The board comes with the
// login, every unit has its tile at its place with its icon; hovering shows the unit's panel, the
// right button its menu, a double click on a free unit its editor, and changing a unit's status
// from the menu or by housekeeping changes its tile; housekeeping closed over a target not yet saved
// asks first. A stay written behind the page's back (as another hotel's desk converting a chain's
// booking writes it) is on the next login's board, loaded from the cache, and Check Out opens on it;
// that stay closed behind its back, the unit's menu says the board was brought up to date. A stay with a discount owes one figure on its tile, in its Payments and in Edit Rent,
// and Edit Rent, a window that leaves the page to the mouse, keeps the keyboard. Run by CTest (browser_board) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/board.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, changeDemoDatabase, deskTools, inBothLanguages, openBrowser, loginToDemo, readDemoDatabase, tileOf, waitForValue, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('room board: tiles, hover panel, unit menu, double click, status change, housekeeping, other desks', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-board-');
  try {
    const { answer, closeForm } = deskTools(page);
    const tileIn = (unit, state) => page.waitForFunction(([u, s]) => [...document.querySelectorAll('[data-name^="Unit_"]')]
      .some(t => t.textContent === u && t.classList.contains(s)), [unit, state]);
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const tile = unit => page.locator('.vw-tile', { has: page.locator('.vw-tile-cap', { hasText: new RegExp(`^${unit}$`) }) })
      .and(page.locator('[data-name^="Unit_"]'));
    const shot = name => page.screenshot({ path: path.join(outDir, name) });

    let firstBoard = true;
    const round = async lang => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      await tile('101').waitFor();
      // 27 units, none of them on top of another.
      const tiles = page.locator('[data-name^="Unit_"]');
      assert.equal(await tiles.count(), 27);
      const boxes = await tiles.evaluateAll(ts => ts.map(t => { const r = t.getBoundingClientRect(); return [r.x, r.y]; }));
      assert.equal(new Set(boxes.map(b => b.join(','))).size, 27, 'every tile has a place of its own');
      const icon = await tile('101').locator('img').evaluate(i => ({ src: i.getAttribute('src'), loaded: i.naturalWidth }));
      assert.equal(icon.src, '/files/Graphics/Normal/Room_01.ico');
      assert.ok(icon.loaded > 0, 'the icon is served');
      assert.ok(await tile('102').evaluate(t => t.classList.contains('st-1')), '102 is rented');
      // The day's first board extends 107 and shows it extended. Its extension is a change like any
      // other: a later board takes 107 as its rows now are, as a Refresh does.
      if (firstBoard) assert.ok(await tile('107').evaluate(t => t.classList.contains('vw-blink')), 'an extended stay blinks');
      firstBoard = false;
      // The first tile stands at the start of the line: left in English, right in Arabic.
      const desk = await named('Desk').boundingBox();
      const first = await tile('101').boundingBox();
      if (rtl) assert.ok(first.x + first.width > desk.x + desk.width - 100, 'mirrored in Arabic');
      else assert.ok(first.x < desk.x + 100);
      await shot(`board-${lang}.png`);

      // Hover: the panel with the rent of 102.
      await tile('102').hover();
      const panel = named('HinTUniPanel');
      await panel.waitFor({ state: 'visible' });
      assert.match(await panel.innerText(), rtl ? /مؤجر|ايجار/ : /Rent/);
      await shot(`board-${lang}-hover.png`);

      // The right button: the unit menu of a rented unit.
      await tile('102').click({ button: 'right' });
      const menu = page.locator('.vw-menu[data-name="opMenu"]');
      await menu.waitFor();
      assert.equal(await menu.locator('[data-name="opCheckOut"]').isDisabled(), false);
      assert.equal(await menu.locator('[data-name="opDelete"]').isDisabled(), true);
      await shot(`board-${lang}-menu.png`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });

      // A double click on a free unit opens its editor.
      await tile('101').dblclick();
      const editor = page.locator('[data-form="TUniTuniEdit"]');
      await editor.waitFor();
      await page.keyboard.press('Escape');
      await editor.waitFor({ state: 'detached' });

      // Change To NA, then back to free: the tile follows each time.
      await tile('101').click({ button: 'right' });
      await menu.waitFor();
      await menu.locator('[data-name="opChangeToNA"]').click();
      await page.waitForFunction(() => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === '101' && t.classList.contains('st-4')));
      assert.equal(await tile('101').locator('img').getAttribute('src'), '/files/Graphics/NA/Room_01.ico');
      await tile('101').click({ button: 'right' });
      await menu.locator('[data-name="opChangeToFree"]').click();
      await page.waitForFunction(() => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === '101' && t.classList.contains('st-0')));

      // Housekeeping marks 101 dirty: a free unit then waits in preparation, and its tile says so.
      await named('btnc_Transactions').click();
      await page.locator('.vw-menu[data-name="pmTransactions"] [data-name="mHouseKeepingManagement"]').click();
      const hk = page.locator('[data-form="THouseKeepingManager"]');
      await hk.waitFor();
      await hk.locator('[data-name="XUnit_ID"] input').fill('101');
      await hk.locator('[data-name="btnSearch"]').click();
      await hk.locator('[data-name="G2"] tbody tr').first().waitFor();
      assert.equal(await hk.locator('[data-name="G2"] tbody tr').count(), 1);
      const to = hk.locator('[data-name="DlRToCleanType"] select');
      const labels = await to.locator('option').allTextContents();
      await to.selectOption({ index: labels.findIndex(t => t.startsWith('3:')) });
      await hk.locator('[data-name="btnApply"]').click();
      // Closed with the target not yet saved, it asks first; Cancel keeps the form and the target.
      await hk.locator('[data-name="btnClose"]').click();
      assert.match(await answer(2), rtl ? /هل تريد حفظ التغييرات؟/ : /Save changes\?/);
      assert.equal(await hk.count(), 1, 'Cancel keeps the form');
      await hk.locator('[data-name="x11IconButton1"]').click();
      await page.waitForFunction(() => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === '101' && t.classList.contains('st-3')));
      await shot(`board-${lang}-housekeeping.png`);
      // The last cleaning, just saved, is written as the session writes every date and time. The tile
      // comes before the save's end: the row is the saved one once the applied type is its clean type
      // and none waits to be applied.
      await hk.locator('[data-name="btnSearch"]').click();
      const cells = await waitForValue(() => hk.locator('[data-name="G2"] tbody tr').first().locator('td').allInnerTexts(),
        c => /^(Dirty|غير نظيفة)$/.test(c.at(-2)?.trim()) && c.at(-1)?.trim() === '', 'the saved cleaning is listed');
      assert.ok(!cells.some(t => /^\d{8}$/.test(t.trim())), `a raw date among ${cells.join(' | ')}`);
      assert.ok(cells.some(t => (rtl ? /^\d{4}-\d{2}-\d{2}$/ : /^\d{2}-\d{2}-\d{4}$/).test(t.trim())),
        `no date in the session's form among ${cells.join(' | ')}`);
      await hk.locator('[data-name="btnClose"]').click();
      await hk.waitFor({ state: 'detached' });
      // Back to clean for the next round.
      await tile('101').click({ button: 'right' });
      await menu.locator('[data-name="opChangeToFree"]').click();
      await page.waitForFunction(() => [...document.querySelectorAll('[data-name^="Unit_"]')]
        .some(t => t.textContent === '101' && t.classList.contains('st-0')));

      // Another desk begins a stay in 101, as another hotel's desk converting a chain's booking does:
      // the rows alone, written where this page's server does not see them. The next login's board,
      // taken from the cache (the day's first board computed it), shows the stay; Check Out opens on it.
      const bill = rtl ? 9902 : 9901;
      const open102 = "FROM Bills_b WHERE Hotel_id = 1 AND Unit_id = '102' AND Checked_out = 0";
      changeDemoDatabase(start, `INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost,
        Credits) SELECT 1, ${bill}, Date_in, 0, Cust_id, Cost, 0 ${open102}`);
      changeDemoDatabase(start, `INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in,
        Date_out, Time_out, Rate_type, Rate, Freq, Cost, Checked_out) SELECT 1, ${bill}, 1, Cust_id, '101', Date_in,
        Time_in, Date_out, Time_out, Rate_type, Rate, Freq, Cost, 0 ${open102}`);
      changeDemoDatabase(start, `UPDATE Units SET Status_id = 1, Bill_id = ${bill}, Row_id = 1
        WHERE Hotel_id = 1 AND Unit_id = '101'`);
      await named('btnc_Systemcontrol').click();
      const restarted = page.waitForEvent('load');
      await page.locator('.vw-menu[data-name="pmSystemcontrol"] [data-name="mChangeCurrentUser"]').click();
      await restarted;
      await loginToDemo(page);
      await tileIn('101', 'st-1');
      await tile('101').click({ button: 'right' });
      await menu.waitFor();
      await menu.locator('[data-name="opCheckOut"]').click();
      const checkOut = page.locator('[data-form="TCheckOut"]');
      await checkOut.waitFor();
      await closeForm(checkOut, 'btnCancel');
      // That desk checks the guest out while this page shows the stay: the unit's menu does not open on
      // the old tile, it says the board was brought up to date, and the tile shows the unit free.
      changeDemoDatabase(start, `UPDATE Bills_b SET Checked_out = 1 WHERE Hotel_id = 1 AND Bill_id = ${bill}`);
      changeDemoDatabase(start, `UPDATE Bills_a SET Checked_out = 1 WHERE Hotel_id = 1 AND Bill_id = ${bill}`);
      changeDemoDatabase(start, "UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Hotel_id = 1 AND Unit_id = '101'");
      await tile('101').click({ button: 'right' });
      assert.match(await answer(), rtl ? /تغيّرت هذه الوحدة، وتم تحديث لوحة الغرف/ : /This unit changed; the board was brought up to date\./);
      await tileIn('101', 'st-0');
      assert.equal(await menu.count(), 0, 'no menu on the old tile');
    };

    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a discounted stay owes one figure on its tile, in Payments and in Edit Rent; Edit Rent keeps the keyboard', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-board-keys-');
  try {
    // answer(result) answers the question on top by its button's result: 2 Cancel, 7 No.
    const { named, form, input, answer, closeForm } = deskTools(page);
    const tile = tileOf(page, '303');
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    const rent = form('TRenTuniEdit');
    const amount = text => Number(/[\d,.]+/.exec(text)?.[0].replace(/,/g, ''));
    const focusIn = f => f.evaluate(w => w.contains(document.activeElement));
    const round = async lang => {
      await loginToDemo(page);
      // 303 of the sample hotel: its bill has a discount, which comes off the stay before the taxes.
      await tile.click({ button: 'right' });
      await menu.locator('[data-name="opEditRent"]').click();
      await rent.waitFor();
      const dues = await waitForValue(async () => amount(await input(rent, 'xBill_dues').inputValue()), v => v > 0,
        'the dues of 303 in Edit Rent');
      assert.equal(dues, 331, 'the sample hotel\'s 303 owes 331 after its discount');

      // Tab and Shift+Tab walk round Edit Rent, never out to the page behind it.
      for (const key of ['Tab', 'Shift+Tab']) {
        for (let i = 0; i < 60; i++) {
          await page.keyboard.press(key);
          assert.ok(await focusIn(rent), `${key} ${i + 1} times leaves Edit Rent [${lang}]`);
        }
      }
      // A key aimed at the page (the header's Log in, or nothing) goes to Edit Rent: no second login.
      for (const aim of [() => named('btnLogin').focus(), () => page.evaluate(() => document.activeElement.blur())]) {
        await aim();
        await page.keyboard.press('Enter');
        assert.ok(await focusIn(rent), `Enter behind Edit Rent leaves the focus in it [${lang}]`);
      }
      // The question answered, the focus is back on the button that asked it.
      await input(rent, 'xFreq').fill('3');
      await input(rent, 'xFreq').press('Tab');
      await rent.locator('[data-name="btnClose"]').click();
      await answer(2);
      await waitForValue(() => rent.locator('[data-name="btnClose"]').evaluate(b => b === document.activeElement), true,
        `the focus after the question [${lang}]`);
      assert.equal(await form('TSecLogin').count(), 0, 'no second login');
      await rent.locator('[data-name="btnClose"]').click();
      await answer(7);
      await rent.waitFor({ state: 'detached' });

      // The tile's panel and the Payments choice owe what Edit Rent showed.
      await tile.hover();
      await named('HinTUniPanel').waitFor({ state: 'visible' });
      assert.equal(amount(await named('lblDues').innerText()), dues, `the hover panel's dues [${lang}]`);
      await page.mouse.move(0, 0);
      await tile.click({ button: 'right' });
      await menu.locator('[data-name="opPayments"]').click();
      const voucher = form('TVoucherCollect');
      await voucher.waitFor();
      await waitForValue(async () => amount(await input(voucher, 'xCredits').inputValue()), dues,
        `Payments asks the dues [${lang}]`);
      await closeForm(voucher);
    };
    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a question waits for its answer: a Refresh clicked before it showed goes after it, and its Yes converts its booking', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-board-asked-');
  try {
    const { named, answer } = deskTools(page);
    const menu = page.locator('.vw-menu[data-name="opMenu"]');
    // The clerk's link is slow: his Refresh is clicked while the Check In's answer is on its way.
    let slow = false;
    const slowly = async route => {
      if (slow) await new Promise(r => setTimeout(r, 1500));
      await route.continue();
    };
    await page.route('**/api/event', slowly);
    const round = async lang => {
      await loginToDemo(page);
      // A free unit of the demo hotel booked for a later day.
      const unit = readDemoDatabase(start, `SELECT r.Unit_id FROM Reservations r JOIN Units u ON u.Hotel_id = r.Hotel_id
        AND u.Unit_id = r.Unit_id WHERE r.Hotel_id = 1 AND r.Deleted = 0 AND r.Converted_TRent = 0 AND u.Status_id = 0
        ORDER BY r.Unit_id LIMIT 1`);
      const tile = tileOf(page, unit);
      await tile.click({ button: 'right' });
      const before = await tile.getAttribute('data-id');
      slow = true;
      await menu.locator('[data-name="opCheckIn"]').click();
      await named('btnRefresh').click();
      slow = false;
      assert.match(await answer(/Yes|نعم/), /Convert reservation to rent|تحويل الحجز/, `the booking's question [${lang}]`);
      assert.match(await answer(), /(^|\n)\s*(done|تم)\s*(\n|$)/, `the conversion is done [${lang}]`);
      // The Refresh went after the answer: the board is made again, the unit rented on it.
      await waitForValue(async () => (await tile.getAttribute('data-id')) !== before &&
        /\bst-1\b/.test(await tile.getAttribute('class')), true, `${unit} rented on a new board [${lang}]`);
      assert.equal(readDemoDatabase(start, `SELECT COUNT(*) FROM Reservations WHERE Hotel_id = 1 AND Unit_id = '${unit}'
        AND Converted_TRent <> 0`), 1, `${unit}'s booking converted once [${lang}]`);
      assert.equal(await page.locator('[data-form="MessageBox"]').count(), 0, `no other box [${lang}]`);
    };
    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
