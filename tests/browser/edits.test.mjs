// End to end: editing in the master-data forms. Save and Cancel come on with the first keystroke,
// and closing a form, leaving a row or ending the program with unsaved changes asks first, in English
// and in Arabic. An amount refused for its third decimal is said once for its Save and goes with the
// way out of its form, or with a Cancel that reverts the edit (a service's row, a check-in). Run by
// CTest (browser_edits) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/edits.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  answerTexts, browserTools, deskTools, inBothLanguages, loginToDemo, openBrowser, readDemoDatabase, settled, tileOf,
  waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

// How often the server's answers to the page have said `pattern` so far, none on its way missed.
function answersSaying(page, pattern) {
  const answers = answerTexts(page);
  return async () => (await answers.all()).reduce((n, t) => n + (t.match(pattern) || []).length, 0);
}

const YES = 6, NO = 7, CANCEL = 2;

test('edits: Save follows the first keystroke, closing, leaving a changed row and End Program ask', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-edits-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const form = cls => page.locator(`[data-form="${cls}"]`);
    const box = page.locator('[data-form="MessageBox"]');
    const shot = name => page.screenshot({ path: path.join(outDir, name) });

    const login = async () => {
      await form('TMainForm').waitFor();
      await loginToDemo(page);
    };
    const openSetup = async (item, cls) => {
      await named('btnc_Setupdata').click();
      await page.locator('.vw-menu[data-name="pmSetupdata"]').locator(`[data-name="${item}"]`).click();
      await form(cls).waitFor();
      return form(cls);
    };
    // Types at the end of a box with the keyboard, as a user does; nothing else is touched.
    const typeInto = async (f, name, text) => {
      const input = f.locator(`[data-name="${name}"] input`);
      await input.click();
      await input.press('End');
      await page.keyboard.type(text);
      return input;
    };
    // The question with its three buttons; answers it, and returns once the answer is answered to its end.
    const answer = async (question, captions, result, shotName) => {
      const q = box.filter({ hasText: question });
      await q.waitFor();
      assert.deepEqual(await q.locator('button').allTextContents(), captions);
      if (shotName) await shot(shotName);
      await settled(page, async () => {
        await q.locator(`button[data-result="${result}"]`).click();
        await q.waitFor({ state: 'detached' });
      });
    };
    const english = ['Yes', 'No', 'Cancel'];
    // End Program from its menu on the main page, answered Yes.
    const endProgram = async question => {
      await named('btnc_Systemcontrol').click();
      await page.locator('.vw-menu[data-name="pmSystemcontrol"]').locator('[data-name="mEndProgram"]').click();
      const q = box.filter({ hasText: question });
      await q.waitFor();
      await q.locator(`button[data-result="${YES}"]`).click();
      await q.waitFor({ state: 'detached' });
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await login();

    // Unit types: Save and Cancel come on while the user types, before any click.
    let f = await openSetup('mUnitTypes', 'TUnitTypesList');
    const save = f.locator('[data-name="btnSave"]');
    assert.equal(await save.isDisabled(), true);
    const firstName = await f.locator('[data-name="xNameE"] input').inputValue();
    const nameBox = await typeInto(f, 'xNameE', ' X');
    await f.locator('[data-name="btnSave"]:enabled').waitFor({ timeout: 5000 });
    assert.equal(await f.locator('[data-name="btnCancel"]').isEnabled(), true);
    assert.equal(await f.locator('[data-name="btnAdd"]').isDisabled(), true);
    assert.ok(await nameBox.evaluate(i => i === document.activeElement), 'the box keeps the focus');
    await shot('edits-en-typing.png');
    // The close box asks; Cancel stays with the typed name.
    await f.locator('.vw-close').click();
    await answer('Save changes?', english, CANCEL, 'edits-en-close-question.png');
    // Another row asks too; No drops the name and moves. The box goes at the click: the question
    // asked again is the server's word on Cancel.
    const types = f.locator('[data-name="grdTypes"] tbody tr');
    const secondName = (await types.nth(1).locator('td').nth(1).innerText()).trim();
    await types.nth(1).click();
    await box.filter({ hasText: 'Save changes?' }).waitFor();
    assert.equal(await nameBox.inputValue(), firstName + ' X', 'Cancel keeps the typed name');
    await answer('Save changes?', english, NO);
    await waitForValue(() => nameBox.inputValue(), secondName, 'the second row is shown');
    await types.nth(0).click();
    await waitForValue(() => nameBox.inputValue(), firstName, 'No dropped the change');
    await settled(page, async () => {
      await f.locator('.vw-close').click();
      await f.waitFor({ state: 'detached' });
    });
    assert.equal(await box.count(), 0, 'nothing changed, nothing asked');

    // End Program asks about a window's typed work as its Close does: Cancel keeps the program, the
    // window and what was typed.
    f = await openSetup('mUnitTypes', 'TUnitTypesList');
    await typeInto(f, 'xNameE', ' Y');
    await f.locator('[data-name="btnSave"]:enabled').waitFor({ timeout: 5000 });
    await endProgram('Do you want to end the program?');
    await answer('Save changes?', english, CANCEL, 'edits-en-end-program-question.png');
    assert.equal(await f.locator('[data-name="xNameE"] input').inputValue(), firstName + ' Y', 'Cancel keeps the typed name');
    assert.equal(await named('PF1').isVisible(), true, 'still logged in');
    await f.locator('.vw-close').click();
    await answer('Save changes?', english, NO);
    await f.waitFor({ state: 'detached' });

    // Banks: Exit with a new bank asks; a refused save keeps the form and what was typed, Yes saves.
    f = await openSetup('mBanksList', 'TBanksList');
    await f.locator('[data-name="btnAdd"]').click();
    await f.locator('[data-name="btnSave"]:enabled').waitFor();
    await typeInto(f, 'xContact', 'Ali');
    await f.locator('[data-name="btnExit"]').click();
    await answer('Save changes?', english, YES);
    const refusal = box.filter({ hasText: 'Please enter bank name.' });
    await refusal.waitFor();
    await shot('edits-en-refused-save.png');
    await settled(page, () => refusal.locator('button').first().click());
    assert.equal(await form('TBanksList').count(), 1, 'the form stays');
    assert.equal(await f.locator('[data-name="xContact"] input').inputValue(), 'Ali');
    await typeInto(f, 'xNameE', 'Coast Bank');
    await f.locator('[data-name="btnExit"]').click();
    await answer('Save changes?', english, YES);
    await f.waitFor({ state: 'detached' });
    f = await openSetup('mBanksList', 'TBanksList');
    await f.locator('[data-name="grdBanks"] tbody tr').filter({ hasText: 'Coast Bank' }).waitFor();
    await f.locator('[data-name="btnExit"]').click();
    await f.waitFor({ state: 'detached' });

    // Customers: a new one saved, then edited again; Escape asks, No leaves it as stored.
    const list = await openSetup('mCustomers', 'TCustList');
    await list.locator('[data-name="btnAdd"]').click();
    f = form('TCusTuniEdit');
    await f.waitFor();
    await typeInto(f, 'xCust_name', 'Sara Ali');
    // The demo hotel asks for the identity.
    await f.locator('[data-name="cbID_type"] select').selectOption({ index: 1 });
    await typeInto(f, 'xID_number', '1012345678');
    await f.locator('[data-name="btnSave"]').click();
    await f.locator('[data-name="btnSave"]:disabled').waitFor();
    await f.locator('[data-name="btnClose"]').click();
    await f.waitFor({ state: 'detached' });
    const firstRow = list.locator('[data-name="grdCust"] tbody tr').filter({ hasText: 'Sara Ali' });
    await firstRow.click();
    const stored = await firstRow.locator('td').nth(1).textContent();
    await list.locator('[data-name="btnEdit"]').click();
    f = form('TCusTuniEdit');
    await f.waitFor();
    assert.equal(await f.locator('[data-name="btnSave"]').isDisabled(), true);
    await typeInto(f, 'xCust_name', ' Jr');
    await f.locator('[data-name="btnSave"]:enabled').waitFor({ timeout: 5000 });
    await shot('edits-en-customer-typing.png');
    await page.keyboard.press('Escape');
    await answer('Save changes?', english, NO, 'edits-en-customer-question.png');
    await f.waitFor({ state: 'detached' });
    assert.equal(await firstRow.locator('td').nth(1).textContent(), stored, 'the list shows the stored name');

    // The identity photo: a file that is no picture is refused in words, whatever its name; a
    // picture is kept and shown.
    await list.locator('[data-name="btnEdit"]').click();
    f = form('TCusTuniEdit');
    await f.waitFor();
    await f.locator('button.vw-tab', { hasText: 'Customer ID photo' }).click();
    const photoFile = f.locator('[data-name="btnBrowse"] input[type="file"]');
    await photoFile.setInputFiles({ name: 'passport.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
    const refused = box.filter({ hasText: 'Please choose a picture file (PNG, JPEG, GIF or BMP).' });
    await refused.waitFor();
    await refused.locator('button').first().click();
    await refused.waitFor({ state: 'detached' });
    // One white pixel.
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR4nGP4DwQACfsD/fteaysAAAAASUVORK5CYII=', 'base64');
    await photoFile.setInputFiles({ name: 'passport.png', mimeType: 'image/png', buffer: png });
    await waitForValue(() => f.locator('[data-name="imgPhoto"] img').getAttribute('src'),
      v => (v || '').startsWith('/api/file/'), 'the kept photo is shown');
    await f.locator('[data-name="btnClose"]').click();
    await f.waitFor({ state: 'detached' });
    await list.locator('.vw-close').click();
    await list.waitFor({ state: 'detached' });

    // Arabic: the language button restarts the session, logged out.
    const reloaded = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await reloaded;
    await login();
    f = await openSetup('mUnitTypes', 'TUnitTypesList');
    await typeInto(f, 'xNameA', ' س');
    await f.locator('[data-name="btnSave"]:enabled').waitFor({ timeout: 5000 });
    await f.locator('.vw-close').click();
    await answer('هل تريد حفظ التغييرات؟', ['نعم', 'لا', 'إلغاء'], NO, 'edits-ar-close-question.png');
    await f.waitFor({ state: 'detached' });
    // End Program over typed work, in Arabic: No drops it and the program ends, logged out.
    f = await openSetup('mUnitTypes', 'TUnitTypesList');
    await typeInto(f, 'xNameA', ' ص');
    await f.locator('[data-name="btnSave"]:enabled').waitFor({ timeout: 5000 });
    await endProgram('هل تريد إنهاء البرنامج؟');
    const ended = page.waitForEvent('load');
    await answer('هل تريد حفظ التغييرات؟', ['نعم', 'لا', 'إلغاء'], NO, 'edits-ar-end-program-question.png');
    await ended;
    await named('btnLogin').waitFor();
    assert.equal(await form('TUnitTypesList').count(), 0);

    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// An amount finer than a halala typed into a unit type's rate and saved with Enter: the refusal is said
// once, for the one Save, however the box then gives up the focus; the typed amount stays on the page for
// the clerk, and the window's close box still closes it, saving nothing.
test('edits: a refused amount is said once for its Save, and the close box or a Close button closes whatever the box holds', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-edits-halala-');
  try {
    const refusals = answersSaying(page, /takes at most two decimals/g);
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);
    await page.locator('[data-name="btnc_Setupdata"]').click();
    await page.locator('.vw-menu[data-name="pmSetupdata"] [data-name="mUnitTypes"]').click();
    const f = page.locator('[data-form="TUnitTypesList"]');
    await f.waitFor();
    const stored = readDemoDatabase(start, 'SELECT Rate_day FROM UnitTypes WHERE Hotel_id = 1 ORDER BY Unit_type');
    const rate = f.locator('[data-name="xRate_day"] input');
    await rate.click();
    await page.keyboard.type('50.005');
    await page.keyboard.press('Enter');
    const box = page.locator('[data-form="MessageBox"]');
    await box.waitFor();
    assert.match(await box.innerText(), /"Rate start" takes at most two decimals \(halalas\): 50\.005 cannot be kept/);
    await box.locator('button').click();
    await box.waitFor({ state: 'detached' });
    assert.equal(await rate.inputValue(), '50.005', 'the typed amount stays for the clerk to correct');

    await f.locator('.vw-close').click();
    await f.waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await refusals(), 1, 'one refusal for one Save');
    assert.equal(readDemoDatabase(start, 'SELECT Rate_day FROM UnitTypes WHERE Hotel_id = 1 ORDER BY Unit_type'), stored);

    // A voucher's own Close button is its way out too: after the refusal it asks about the typed
    // work and closes, never repeating the refusal.
    const vouchers = 'SELECT COUNT(*) FROM Vouchers';
    const before = readDemoDatabase(start, vouchers);
    await page.locator('[data-name="btnc_Transactions"]').click();
    await page.locator('.vw-menu[data-name="pmTransactions"] [data-name="mCashDeposit"]').click();
    const v = page.locator('[data-form="TCashDeposit"]');
    await v.waitFor();
    const amount = v.locator('[data-name="xAmount"] input');
    await amount.fill('10.005');
    await v.locator('[data-name="btnSave"]').click();
    await box.waitFor();
    assert.match(await box.innerText(), /takes at most two decimals \(halalas\): 10\.005 cannot be kept/);
    await box.locator('button').click();
    await box.waitFor({ state: 'detached' });
    assert.equal(await amount.inputValue(), '10.005');
    // Whether the close asks is read once its answers are all in.
    await settled(page, () => v.locator('[data-name="btnClose"]').click());
    const asked = page.locator('[data-form="MessageBox"]', { hasText: 'Save changes?' });
    if (await asked.count()) await settled(page, () => asked.locator('button', { hasText: 'No' }).click());
    await v.waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await refusals(), 2, 'one refusal for each Save, none for the way out');
    assert.equal(readDemoDatabase(start, vouchers), before);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// A Cancel that reverts the edit drops the amount refused in it, as the way out does: a service's Cost of
// 10.005 on the Services form of the demo's rented 102, and a check-in's paid amount of 50.005, each
// refused once as the box is left, then Cancel shows the stored row again (the service) or closes the
// new stay (the check-in), saying nothing more; in English and in Arabic.
test('edits: a Cancel drops a refused amount with the edit, on the Services form and the check-in', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-edits-cancel-');
  const { form, input, answer } = deskTools(page);
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  try {
    mkdirSync(outDir, { recursive: true });
    const refusals = answersSaying(page, /takes at most two decimals|يقبل منزلتين عشريتين/g);
    const services = () => readDemoDatabase(start, "SELECT COUNT(*) FROM Bills_c WHERE Hotel_id = 1");
    // The form's rows are read once the item is answered to its end.
    const unitMenu = async (unit, item) => {
      await page.mouse.move(0, 0);
      await tileOf(page, unit).click({ button: 'right' });
      await settled(page, () => page.locator(`.vw-menu[data-name="opMenu"] [data-name="${item}"]`).click());
    };
    // Types the amount over what the box shows and leaves it: one refusal, the amount kept in the box.
    const refuse = async (f, name, amount, lang, what) => {
      const box = input(f, name);
      await box.click();
      await page.keyboard.type(amount);
      await box.press('Tab');
      await form('MessageBox').last().waitFor();
      await shot(`cancel-refused-${what}-${lang}.png`);
      assert.match(await answer(), new RegExp(`${amount.replace('.', '\\.')}`));
      assert.equal(await box.inputValue(), amount, 'the refused amount stays for the clerk to correct');
    };
    await inBothLanguages(page, port, async lang => {
      await loginToDemo(page);
      await tileOf(page, '102').waitFor();
      const before = await refusals();

      await unitMenu('102', 'opServices');
      const f = form('TRentServices');
      await f.waitFor();
      const rows = f.locator('[data-name="G"] tbody tr');
      const rowsBefore = await rows.count();
      const stored = services();
      await f.locator('[data-name="btnAdd"]').click();
      await f.locator('[data-name="btnAdd"]:disabled').waitFor();
      await refuse(f, 'xCost', '10.005', lang, 'service');
      await f.locator('[data-name="btnCancel"]').click();
      // The new row goes with its amount: the box shows the stored row again, no longer marked.
      await f.locator('[data-name="xCost"]:not(.vw-refused)').waitFor();
      await waitForValue(() => rows.count(), rowsBefore, 'the rows as they were');
      assert.notEqual(await input(f, 'xCost').inputValue(), '10.005');
      await f.locator('[data-name="btnAdd"]:not(:disabled)').waitFor();
      await shot(`cancel-dropped-service-${lang}.png`);
      await f.locator('[data-name="btnClose"]').click();
      await f.waitFor({ state: 'detached' });
      assert.equal(services(), stored, 'nothing saved');

      const free = await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').first().innerText();
      await unitMenu(free, 'opCheckIn');
      const rent = form('TRenTuniEdit');
      await rent.waitFor();
      await refuse(rent, 'xPayedAmount', '50.005', lang, 'check-in');
      await rent.locator('[data-name="btnCancel"]').click();
      await rent.waitFor({ state: 'detached' });

      assert.equal(await refusals() - before, 2, 'each amount refused once, never again by its Cancel');
      assert.equal(await form('MessageBox').count(), 0);
    });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
