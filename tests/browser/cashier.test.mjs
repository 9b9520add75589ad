// End to end: the cashier's day at the box of the demo hotel, in English and in Arabic. A second user
// of the hotel is made on the users screen; then the cashier deposits cash, draws a smaller amount and
// hands part of the box to that user (the day's transfer list, back on top after a window over it
// closed, also shows a transfer another desk wrote meanwhile); the cash book's panel shows the box
// moved by exactly deposit - draw - transfer, the deposit's receipt printed from the book is a PDF
// naming its amount, and the vouchers preview lists the day's vouchers. A second test walks every cashier item of the Operations
// menu: each opens its window with no error box and closes again. Run by CTest (browser_cashier) or
// by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/cashier.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  allowInsuranceCashBook, answerBoxes, answered, browserTools, changeDemoDatabase, expectInside, loginToDemo, openBrowser,
  readDemoDatabase, settled, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// A figure as the forms show it: "1,234.50", a left-to-right mark before a minus, "" for 0.
const figure = text => Number(text.replace(/[,\s\u200e\u200f]/g, '') || 0);
// An amount as every money figure of a screen reads: to the halala, with its thousands.
const money = amount => amount.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// What the page's helpers share: the page's controls, the Operations menu (an item chosen, the page
// settled: its window is there with its rows), a form's box and its close, the viewer's PDF read as text.
function pageTools(page, port) {
  const named = name => page.locator(`[data-name="${name}"]`);
  const form = name => page.locator(`[data-form="${name}"]`);
  const input = (f, name) => f.locator(`[data-name="${name}"] input`);
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  const menuItem = async (top, menu, item) => {
    await named(top).click();
    await settled(page, () => page.locator(`.vw-menu[data-name="${menu}"] [data-name="${item}"]`).click());
  };
  const operation = item => menuItem('btnc_Transactions', 'pmTransactions', item);
  const closeForm = async (f, button = 'btnClose') => {
    await f.locator(`[data-name="${button}"]`).first().click();
    await f.waitFor({ state: 'detached' });
  };
  // The PDF in the newest viewer, saved as file, as its text without spaces (joined Arabic letters
  // can come apart into pieces); the viewer is closed.
  const viewerText = async file => {
    const viewer = form('TFormUrlView').last();
    await viewer.waitFor();
    const src = await viewer.locator('iframe').getAttribute('src');
    const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
    assert.equal(pdf.status(), 200);
    assert.equal(pdf.headers()['content-type'], 'application/pdf');
    writeFileSync(path.join(outDir, file), await pdf.body());
    await closeForm(viewer);
    return execFileSync('pdftotext', ['-layout', path.join(outDir, file), '-'], { encoding: 'utf8' })
      .replace(/[\s\u200e\u200f\u202a-\u202e]+/g, '');
  };
  const relogin = async () => {
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await loginToDemo(page);
  };
  return { named, form, input, shot, menuItem, operation, closeForm, viewerText, relogin };
}

// The checked-out bills of the demo database in the start folder: those whose stay ended on the day
// (yyyymmdd) and those of other days.
function checkedOutBills(start, day) {
  return JSON.parse(execFileSync('python3', ['-c', `
import glob, json, sqlite3, sys
c = sqlite3.connect(glob.glob(sys.argv[1] + '/files/Data/*.db')[0])
rows = c.execute("""SELECT B.Date_out FROM Bills_b B JOIN Bills_a A ON A.Hotel_id = B.Hotel_id AND A.Bill_id = B.Bill_id
  WHERE B.Hotel_id = 1 AND A.Checked_out <> 0 AND B.Row_id = (SELECT MAX(X.Row_id) FROM Bills_b X
  WHERE X.Hotel_id = B.Hotel_id AND X.Bill_id = B.Bill_id)""").fetchall()
day = int(sys.argv[2])
print(json.dumps([sum(1 for r in rows if r[0] == day), sum(1 for r in rows if r[0] != day)]))
`, start, String(day)], { encoding: 'utf8' }));
}

test('cashier: deposit, draw, transfer to another user, the cash book balance, a receipt, the vouchers preview', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-cashier-');
  const { named, form, input, shot, menuItem, operation, closeForm, viewerText, relogin } = pageTools(page, port);
  try {
    mkdirSync(outDir, { recursive: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);

    // The demo hotel has one cashier: a second one is added to the first group.
    const second = 'Cashier Two';
    await menuItem('btnc_Systemcontrol', 'pmSystemcontrol', 'mUsersSecurity');
    const users = form('TGroupsUsersSec');
    await users.waitFor();
    await users.locator('[data-name="btnAddUser"]').click();
    const user = form('TUserDetails');
    await user.waitFor();
    await input(user, 'xUserName').fill(second);
    await input(user, 'xPassword').fill('2468');
    await input(user, 'xConfirm').fill('2468');
    await user.locator('[data-name="btnSave"]').click();
    await user.waitFor({ state: 'detached' });
    await users.locator('[data-name="tvUsers"]', { hasText: second }).waitFor();
    await closeForm(users);

    // The users screen with the second cashier selected: every button in view, and "Forget this user's
    // browsers" renews his trust key once its question is answered.
    const forgetBrowsers = async lang => {
      const rtl = lang === 'ar';
      await menuItem('btnc_Systemcontrol', 'pmSystemcontrol', 'mUsersSecurity');
      const tree = form('TGroupsUsersSec');
      await tree.waitFor();
      await tree.locator('[data-name="tvUsers"] .vw-tree-node', { hasText: second }).first().click();
      const forget = tree.locator('[data-name="btnForgetBrowsers"]');
      await forget.waitFor({ state: 'visible' });
      await expectInside(tree, `users screen (${lang})`);
      await shot(`cashier-${lang}-users.png`);
      const keyOf = () => readDemoDatabase(start, `SELECT Trust_key FROM secUsers WHERE User_name = '${second}'`);
      const before = keyOf();
      await forget.click();
      const question = form('MessageBox').last();
      await question.waitFor();
      assert.match(await question.innerText(), rtl ? /سيُعامل كمتصفح جديد/ : /will count as a new one at its next login/);
      await question.locator('button[data-result="6"]').click();
      const done = form('MessageBox').filter({ hasText: rtl ? `تم نسيان متصفحات ${second}` : `The browsers of ${second} are forgotten.` });
      await done.waitFor();
      await waitForValue(keyOf, key => typeof key === 'string' && key.length === 32 && key !== before, 'a new trust key');
      await done.locator('button').first().click();
      await done.waitFor({ state: 'detached' });
      await closeForm(tree);
    };

    const round = async (lang, deposit, draw, transfer) => {
      const rtl = lang === 'ar';
      const rtlIf = async f => {
        if (rtl) assert.equal(await f.evaluate(x => getComputedStyle(x).direction), 'rtl');
      };
      const cashNow = async () => {
        await operation('mCashBook');
        const book = form('TCashBook');
        await book.waitFor();
        return [book, figure(await book.locator('[data-name="CurrCash"]').innerText())];
      };
      await forgetBrowsers(lang);
      const [book0, before] = await cashNow();
      await closeForm(book0, 'x11SpeedButton1');

      // A deposit: its save prints the receipt and closes the form.
      const boxVoucher = async (item, name, amount, remarks) => {
        await operation(item);
        const f = form(name);
        await f.waitFor();
        await rtlIf(f);
        const shown = await input(f, 'xBalance').inputValue();
        await input(f, 'xAmount').fill(String(amount));
        await input(f, 'xRemarks').fill(remarks);
        await expectInside(f, name);
        await shot(`cashier-${lang}-${item}.png`);
        await f.locator('[data-name="btnSave"]').click();
        const text = await viewerText(`cashier-${lang}-${item}.pdf`);
        await f.waitFor({ state: 'detached' });
        assert.ok(text.includes(amount.toFixed(2)), `${name}: the receipt prints ${amount.toFixed(2)}`);
        return shown;
      };
      await boxVoucher('mCashDeposit', 'TCashDeposit', deposit, rtl ? 'إيداع بداية اليوم' : 'Float for the day');
      // The draw form shows the box with the deposit in it, to the halala.
      const shown = await boxVoucher('mCashDraw', 'TCashDraw', draw, rtl ? 'سحب للبنك' : 'To the bank');
      assert.equal(shown, money(before + deposit), 'the draw form shows the box after the deposit');

      // A transfer to the second cashier, from the day's transfer list.
      await operation('mCashTransfer');
      const list = form('TCashTransfer');
      await list.waitFor();
      const listed = await list.locator('[data-name="G"] tbody tr').count();
      await list.locator('[data-name="btnNew"]').click();
      const t = form('TNewCashTransfer');
      await t.waitFor();
      await rtlIf(t);
      await t.locator('[data-name="xUser_ID_From"] select').selectOption({ label: 'Admin' });
      await t.locator('[data-name="xUser_ID_To"] select').selectOption({ label: second });
      // The form opens with 0 in the box; the giver's figure follows the server's answer to the pick.
      await waitForValue(async () => input(t, 'xCashFrom').inputValue(), money(before + deposit - draw),
        'the giver\'s box is shown');
      await input(t, 'xAmount').fill(String(transfer));
      await input(t, 'xRemarks').fill(rtl ? 'تسليم الوردية' : 'Shift handover');
      await expectInside(t, 'new transfer');
      await shot(`cashier-${lang}-transfer.png`);
      await t.locator('[data-name="btnSave"]').click();
      await t.waitFor({ state: 'detached' });
      const row = list.locator('[data-name="G"] tbody tr').nth(listed);
      await row.waitFor();
      const cells = await row.locator('td').allInnerTexts();
      assert.ok(cells.includes(second), `the new transfer goes to ${second}: ${cells}`);
      assert.ok(cells.some(c => figure(c) === transfer), `the new transfer holds ${transfer}: ${cells}`);
      await expectInside(list, 'transfer list');
      await shot(`cashier-${lang}-transfers.png`);
      // Another desk's transfer of the day, written while a new transfer form covers the list: the list
      // shows it once the form is closed and the list is back on top.
      await list.locator('[data-name="btnNew"]').click();
      const covering = form('TNewCashTransfer');
      await covering.waitFor();
      const elsewhere = rtl ? 23.45 : 12.34;
      changeDemoDatabase(start, `INSERT INTO CashTransfer (Hotel_id, Transfer_id, Transfer_date, Transfer_dateH,
        Transfer_time, User_id, User_ID_From, User_ID_To, Amount, Voucher_ID_From, Voucher_ID_To, Remarks, Deleted)
        SELECT Hotel_id, Transfer_id + 1000, Transfer_date, Transfer_dateH, Transfer_time, User_id, User_ID_To,
        User_ID_From, ${elsewhere}, 0, 0, 'Another desk', 0 FROM CashTransfer
        WHERE Transfer_id = (SELECT MAX(Transfer_id) FROM CashTransfer)`);
      await closeForm(covering);
      const shownAmount = new RegExp(`^\\s*${elsewhere.toFixed(2).replace('.', '\\.')}\\s*$`);
      await list.locator('[data-name="G"] tbody tr td', { hasText: shownAmount }).waitFor();
      assert.equal(await list.locator('[data-name="G"] tbody tr').count(), listed + 2,
        'the list holds the transfer saved here and the one of the other desk');
      await shot(`cashier-${lang}-transfers-back-on-top.png`);
      await closeForm(list);

      // The cash book: the box moved by deposit - draw - transfer, each voucher listed.
      const [book, after] = await cashNow();
      await rtlIf(book);
      assert.ok(Math.abs(after - (before + deposit - draw - transfer)) < 0.005,
        `the balance ${before} + ${deposit} - ${draw} - ${transfer} is shown (${after})`);
      const rows = book.locator('[data-name="G"] tbody tr');
      const credits = rows.filter({ has: page.locator('td', { hasText: new RegExp(`^\\s*${deposit.toFixed(2)}\\s*$`) }) });
      assert.equal(await credits.count(), 1, 'the deposit is listed');
      for (const amount of [draw, transfer])
        assert.equal(await rows.filter({ has: page.locator('td', { hasText: new RegExp(`^\\s*${amount.toFixed(2)}\\s*$`) }) }).count(), 1,
          `the draw of ${amount} is listed`);
      await expectInside(book, 'cash book');
      await shot(`cashier-${lang}-book.png`);

      // The User button's menu switches the book: the second cashier's holds the transfer received,
      // every cashier's both halves of it; then back to the session's own.
      const showUser = async caption => {
        await book.locator('[data-name="btnUser"]').click();
        const users = page.locator('.vw-menu[data-name="Menu"]');
        await users.waitFor();
        await users.locator('.vw-menu-item', { hasText: caption }).click();
        await users.waitFor({ state: 'detached' });
        // The caption comes in one answer with the chosen book's rows.
        await book.locator('[data-name="SelectedUser"]', { hasText: caption }).waitFor();
      };
      const transfers = () => rows.filter({ has: page.locator('td', { hasText: new RegExp(`^\\s*${transfer.toFixed(2)}\\s*$`) }) });
      await showUser(second);
      assert.equal(await transfers().count(), 1, `${second}'s book lists the transfer received`);
      await shot(`cashier-${lang}-book-${second.replace(/ /g, '-')}.png`);
      await showUser(rtl ? 'جميع المستخدمين' : 'All users');
      assert.equal(await transfers().count(), 2, 'every cashier\'s book lists both halves of the transfer');
      await shot(`cashier-${lang}-book-all.png`);
      await showUser('Admin');

      // The deposit's receipt printed from the book.
      await credits.click();
      const depositNo = (await credits.locator('td').nth(2).innerText()).trim();
      await book.locator('[data-name="btnPrintV"]').click();
      const receipt = await viewerText(`cashier-${lang}-book-receipt.pdf`);
      assert.ok(receipt.includes(deposit.toFixed(2)), 'the receipt prints the deposit');
      assert.ok(receipt.toLowerCase().includes(rtl ? 'إيداعنقدي' : 'cashdeposit'), 'the receipt says what it is');
      await closeForm(book, 'x11SpeedButton1');

      // The vouchers preview, from today on: the deposit and the draw are listed with their cashier.
      await operation('mSearchVouchers');
      const preview = form('TVouchersPreview');
      await preview.waitFor();
      await rtlIf(preview);
      await preview.locator('[data-name="btnFrom"]').click();
      const cal = form('TTUniFormCalendar');
      await cal.waitFor();
      await closeForm(cal, 'btnOk');
      await preview.locator('[data-name="btnFind"]').click();
      const found = preview.locator('[data-name="G"] tbody tr');
      await found.first().waitFor();
      const today = await page.evaluate(() => new Date().getDate());
      const texts = await found.allInnerTexts();
      assert.ok(texts.every(r => r.includes(String(today))), 'only the day\'s vouchers are listed');
      assert.ok(texts.some(r => r.includes(depositNo) && r.includes(deposit.toFixed(2))), 'the deposit is found');
      assert.ok(texts.some(r => r.includes(draw.toFixed(2))), 'the draw is found');
      await expectInside(preview, 'vouchers preview');
      await shot(`cashier-${lang}-preview.png`);
      await closeForm(preview);

      // The catalogue's tourism fee of today lists the bills that left today, none of other days.
      if (rtl) return;
      await named('btnc_Reports').click();
      const cat = form('TRepGenric');
      await cat.waitFor();
      await cat.locator('[data-name="tv1"] .vw-tree-node', { has: page.locator('bdi', { hasText: /^\s*Tourism fee\s*$/ }) })
        .first().dblclick();
      const fee = form('TDailyCRI');
      await fee.waitFor();
      await shot(`cashier-${lang}-tourism-fee-criteria.png`);
      await fee.locator('[data-name="btnOk"]').click();
      const feeText = await viewerText(`cashier-${lang}-tourism-fee.pdf`);
      const [, d, m, y] = feeText.match(/From(\d\d)-(\d\d)-(\d{4})to\1-\2-\3/) || assert.fail(`one day asked: ${feeText}`);
      const [leftToday, otherDays] = checkedOutBills(start, Number(y + m + d));
      assert.ok(otherDays > 0, 'the demo hotel has bills of other days to leave out');
      assert.equal(Number((feeText.match(/Bills:(\d+)/) || [0, 0])[1]), leftToday, 'only the bills that left today are listed');
      await closeForm(cat, 'btnOk');
    };

    await round('en', 875.5, 125.25, 300);
    await relogin();
    await round('ar', 640.75, 90.5, 200);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'cashier-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

// Each cashier item of the Operations menu and the window it opens. The insurance items act only
// with the insurance cash book allowed; the expense outlay pays out of the selected rented unit's bill.
const CASHIER_ITEMS = [
  ['mCashBook', 'TCashBook'],
  ['mCashTransfer', 'TCashTransfer'],
  ['mCashDeposit', 'TCashDeposit'],
  ['mCashDraw', 'TCashDraw'],
  ['mCashDrawExpenses', 'TCashDrawExpences'],
  ['mChequeDraw', 'TChequeDraw'],
  ['mCreditCardDraw', 'TCreditcardDraw'],
  ['mSearchVouchers', 'TVouchersPreview'],
  ['mPostToAccounts', 'TAccPost'],
  ['mVoucherExpenseOutlay', 'TVoucherExpenceOutlay'],
  ['mInsuranceCashBook', 'TCashInsuranceBook'],
  ['mInsuranceCashDeposit', 'TCashInsuranceDeposit'],
  ['mInsuranceCashDraw', 'TCashInsuranceDraw'],
  ['mCashInsuranceTransfer', 'TCashInsuranceTransfer'],
  ['mTransferBetweenBooks', 'TCashTransferBetweenBooks'],
  ['mGroupVouchers', null],
];

test('every cashier item of the Operations menu opens its window with no error box and closes again', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-cashier-menu-');
  const { named, shot, relogin } = pageTools(page, port);
  try {
    mkdirSync(outDir, { recursive: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    // A first login makes the demo database; the insurance cash book is then allowed for the next
    // session, which the language button starts.
    await loginToDemo(page);
    allowInsuranceCashBook(start);

    const windows = page.locator('.vw-window[data-form]:not(.vw-message)');
    const message = page.locator('.vw-message');
    const failures = [];
    const walk = async lang => {
      await relogin();
      // A rented unit selected on the board, for the items that work on its bill; the menu items follow
      // the selection once its answer is in.
      await settled(page, () => page.locator('[data-name^="Unit_"].st-1').first().click());
      for (const [item, name] of CASHIER_ITEMS) {
        await settled(page, () => named('btnc_Transactions').click());
        const entry = page.locator(`.vw-menu[data-name="pmTransactions"] [data-name="${item}"]`);
        if (await entry.isDisabled()) {
          failures.push(`${lang} ${item}: disabled`);
          await page.keyboard.press('Escape');
          continue;
        }
        // What the item brings, its window or its boxes, is looked at once every answer is in.
        await settled(page, () => entry.click());
        const opened = windows.first();
        for (const said of await answerBoxes(page)) {
          const text = said.replace(/\s+/g, ' ').trim();
          if (name === null && /not available yet|غير متاح بعد/.test(text)) console.log(`# ${item} is not available yet: skipped`);
          else failures.push(`${lang} ${item}: ${text}`);
        }
        if (await windows.count() === 0) {
          if (name !== null) failures.push(`${lang} ${item}: no window opened`);
          continue;
        }
        const form = await opened.getAttribute('data-form');
        if (name !== null && form !== name) failures.push(`${lang} ${item}: ${form} opened, ${name} expected`);
        if (lang === 'ar' && await opened.evaluate(f => getComputedStyle(f).direction) !== 'rtl')
          failures.push(`${lang} ${item}: not right to left`);
        // The road above shows the English forms; here each window is shown in Arabic.
        if (lang === 'ar') await shot(`cashier-menu-${lang}-${item}.png`);
        // The window's own close in its title bar; a form that asks first is answered "no changes".
        await answered(page, opened, () => opened.locator('.vw-title .vw-close').click());
        if (await message.count()) failures.push(`${lang} ${item}: its close says ${(await message.first().innerText()).replace(/\s+/g, ' ')}`);
        if (await windows.count()) {
          failures.push(`${lang} ${item}: ${form} did not close`);
          return;
        }
      }
    };
    // The language button turns the first session's English into Arabic, then back.
    await walk('ar');
    await walk('en');
    assert.deepEqual(failures, []);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'cashier-menu-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

test('a long vouchers list holds its first rows, says so under them and totals the whole filter, in both languages', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-cashier-long-');
  const { form, shot, operation, closeForm, relogin } = pageTools(page, port);
  try {
    mkdirSync(outDir, { recursive: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);
    // A busy year at the box: more vouchers than a list holds.
    changeDemoDatabase(start, `INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH,
        Voucher_time, Cust_id, Bill_id, Debits, Credits, Pay_method, Remarks, User_id, Deleted, Posted)
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)
      SELECT 1, 3, 900000 + i, 20200101 + i % 28, 0, 900, 0, 0, 0, 1, 0, 'a generated deposit', 1, 0, 0 FROM n`);
    const matching = readDemoDatabase(start, 'SELECT COUNT(*) FROM Vouchers WHERE Hotel_id = 1 AND COALESCE(Deleted, 0) = 0');
    const grouped = matching.toLocaleString('en-US');
    for (const lang of ['en', 'ar']) {
      if (lang === 'ar') await relogin();
      await operation('mSearchVouchers');
      const preview = form('TVouchersPreview');
      await preview.waitFor();
      await preview.locator('[data-name="btnFind"]').click();
      const note = preview.locator('[data-name="G"] .vw-grid-note');
      const want = lang === 'en'
        ? `Showing the first 2,000 of ${grouped} rows. Narrow the filter to see the rest.`
        : `يعرض أول 2,000 من ${grouped} سجلاً. ضيّق شروط البحث لعرض الباقي.`;
      await waitForValue(() => note.innerText(), want, 'the notice under the rows');
      assert.equal(await preview.locator('[data-name="G"] tbody tr').count(), 2000);
      // The notice stays in sight at the grid's foot, not after its last row.
      const [grid, box] = [await preview.locator('[data-name="G"]').boundingBox(), await note.boundingBox()];
      assert.ok(box.y >= grid.y && box.y + box.height <= grid.y + grid.height + 1, 'the notice is inside the grid');
      assert.ok((await preview.locator('[data-name="lblTotals"]').innerText()).includes(grouped), 'the totals count every voucher');
      await expectInside(preview, 'vouchers preview of a long list');
      await shot(`cashier-${lang}-long-list.png`);
      await closeForm(preview);
    }
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'cashier-long-list-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
