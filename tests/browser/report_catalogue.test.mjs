// End to end: the report catalogue of the demo hotel, in English and in Arabic. The main page's
// Reports button opens it; every report of the tree is double-clicked (its criteria dialog answered
// with OK, the security report given today as its period) and must give a PDF in a viewer, or for
// the occupancy-tax CSV report a CSV download, without an error box. The shift and end-of-day reports
// open their own forms. Run by CTest (browser_report_catalogue) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/report_catalogue.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { answerBoxes, answered, browserTools, openBrowser, loginToDemo, settled, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
// CTest runs the two languages as two tests side by side; by hand both run, English first.
const languages = (process.env.VW_CATALOGUE_LANG || 'en,ar').split(',').filter(Boolean);
const outDir = path.join(here, 'out');
const tools = await browserTools();

// Every report of the tree: key, English and Arabic caption, and what its double click leads to.
// 'print': Print prints it; 'criteria': a dialog whose OK prints; 'dates': the security report's
// period; 'form': a form of its own; 'phone': the phone calls, which need the call-accounting link.
const REPORTS = [
  ['Jobs', 'Jobs', 'الوظائف', 'print'],
  ['Nationalities', 'Nationalities', 'الجنسيات', 'print'],
  ['Services', 'Services', 'الخدمات', 'print'],
  ['Vouchers_type', 'Vouchers type', 'سندات الحركات المالية', 'print'],
  ['Insurance_dues_types', 'Insurance dues types', 'أنواع خصومات التأمين', 'print'],
  ['Card_Types', 'Card Types', 'بطاقات الائتمان', 'print'],
  ['Id_types', 'Id types', 'بطاقة الهوية', 'print'],
  ['Units_list', 'Units list', 'قوائم الوحدات الفندقية', 'print'],
  ['Rented_units', 'Rented units', 'الوحدات المؤجره', 'print'],
  ['Unrented_units', 'Unrented units', 'الوحدات الغير مؤجره', 'print'],
  ['Free_units', 'Free units', 'الوحدات الخالية', 'print'],
  ['Extended_units_today', 'Extended units today', 'وحدات شارفت على التمديد', 'print'],
  ['Customers_list', 'Customers list', 'قوائم النزلاء', 'criteria'],
  ['Recent_customers', 'Recent customers', 'نزلاء اليوم الجدد', 'criteria'],
  ['Current_customers', 'Current customers', 'النزلاء المقيمين حاليا', 'print'],
  ['Debitors_CheckedOut_list', 'Debitors CheckedOut list', 'النزلاء المدينين  المغادرين', 'print'],
  ['Debitors_NotCheckedOut_list', 'Debitors Not CheckedOut list', 'النزلاء المدينين المقيمين', 'print'],
  ['Creditors_list', 'Creditors list', 'النزلاء الدائنون', 'print'],
  ['Leaving_customers', 'Leaving customers', 'النزلاء المغادرين', 'criteria'],
  ['Blocked_customers', 'Blocked customers', 'النزلاء المحظور التعامل معهم', 'print'],
  ['Reservations_list', 'Reservations list', 'كشف بالحجوزات', 'criteria'],
  ['Units_transfer_list', 'Units transfer list', 'قائمة التحويل بين الغرف', 'criteria'],
  ['Phone_calls', 'Phone calls', 'فواتير المكالمات الهاتفية', 'phone'],
  ['Services_report', 'Services report', 'تقرير الخدمات', 'criteria'],
  ['Insurance_cost', 'Insurance cost report', 'تقرير الخصومات التأمينية', 'criteria'],
  ['Security_report', 'Security report', 'التقرير الامنى', 'dates'],
  ['Shift_report', 'Shift report', 'تقرير الوردية', 'form'],
  ['Daily_rent_transactions', 'Daily rent transactions', 'حركات التأجير اليومية', 'criteria'],
  ['Daily_room_report', 'Daily room report', 'تقرير اليومية', 'criteria'],
  ['Daily_summary_Report', 'Daily summary Report', 'تقرير نهاية اليوم', 'form'],
  ['Daily_rental', 'Daily -Weekly-Monthly rental', 'مستحقات التأجير - يومى - اسبوعى - شهرى', 'criteria'],
  ['Units_debits', 'Units debits', 'المستحقات المتبقية على الوحدات', 'criteria'],
  ['Daily_income', 'Daily income', 'الدخل اليومى', 'print'],
  ['Account_Analysis', 'Account Analysis', 'تحليل الأرصده', 'print'],
  ['Transfer_vouchers', 'Transfer vouchers report', 'تقرير التحويلات المالية', 'criteria'],
  ['Money_transactions', 'Money transactions', 'تقرير الحركات المالية', 'criteria'],
  ['Tax_transactions', 'Tax report', 'تقرير الضرائب', 'criteria'],
  ['TaxBlad_transactions', 'Occupancy Tax', 'تقرير رسم الاشغال', 'criteria'],
  ['TaxBlad_transactionsCSV', 'Occupancy Tax CSV', 'CSV تقرير رسم الاشغال', 'criteria'],
  ['Tax_Tourism_transactions', 'Tourism fee', 'ضريبة السياحة', 'criteria'],
];

const esc = t => t.trim().replace(/[.*+?^${}()|[\]\\-]/g, '\\$&').replace(/\s+/g, '\\s+');
const clean = t => t.replace(/[\u2066-\u2069\u200e\u200f]/g, '').replace(/\s+/g, ' ').trim();

test('the report catalogue prints every report of its tree, in English and in Arabic', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-catalogue-');
  const named = name => page.locator(`[data-name="${name}"]`);
  const form = name => page.locator(`[data-form="${name}"]`);
  const shot = name => page.screenshot({ path: path.join(outDir, name) });
  const message = page.locator('.vw-message');
  const windows = page.locator('.vw-window[data-form]:not(.vw-message)');
  const failures = [];
  try {
    mkdirSync(outDir, { recursive: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    await loginToDemo(page);

    // The first box, closed once its answers are all in.
    const closeMessage = async () => {
      const box = page.locator(`.vw-message[data-dialog="${await message.first().getAttribute('data-dialog')}"]`);
      const text = clean(await box.innerText());
      await settled(page, async () => {
        await box.locator('button').first().click();
        await box.waitFor({ state: 'detached' });
      });
      return text;
    };
    // What a print left, read once the print is answered to its end: an error box, a viewer with a PDF, a
    // CSV download, or nothing.
    const outcome = async (download, key) => {
      await settled(page);
      const viewer = form('TFormUrlView').last();
      const got = await message.count() ? 'message'
        : await viewer.count() ? 'pdf'
          : await download.then(() => 'csv', () => 'nothing');
      if (got === 'message') return `error box: ${await closeMessage()}`;
      if (got === 'csv') {
        const file = await download;
        const saved = path.join(outDir, `catalogue-${key}.csv`);
        await file.saveAs(saved);
        return 'csv';
      }
      if (got === 'pdf') {
        const src = await viewer.locator('iframe').getAttribute('src');
        const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
        if (pdf.headers()['content-type'] !== 'application/pdf') return 'the viewer shows no PDF';
        writeFileSync(path.join(outDir, `catalogue-${key}.pdf`), await pdf.body());
        await viewer.locator('[data-name="btnClose"]').click();
        await viewer.waitFor({ state: 'detached' });
        return 'pdf';
      }
      return 'nothing printed';
    };

    const round = async lang => {
      const rtl = lang === 'ar';
      await named('btnc_Reports').click();
      const cat = form('TRepGenric');
      await cat.waitFor();
      if (rtl) assert.equal(await cat.evaluate(f => getComputedStyle(f).direction), 'rtl');
      const tree = cat.locator('[data-name="tv1"]');
      const nodes = tree.locator('.vw-tree-node');
      assert.equal(await nodes.count(), 47, 'seven groups and forty reports are shown');
      await shot(`catalogue-${lang}.png`);

      for (const [key, english, arabic, kind] of REPORTS) {
        const caption = rtl ? arabic : english;
        const exact = new RegExp(`^\\s*${esc(caption)}\\s*$`);
        const node = nodes.filter({ has: page.locator('bdi', { hasText: exact }) }).first();
        const download = page.waitForEvent('download', { timeout: 25000 });
        download.catch(() => {});
        // What the report's node brings, its criteria, its form or a box, is read once it is answered.
        await settled(page, () => node.dblclick());
        const title = cat.locator('[data-name="lblCap"]');
        if (!await title.filter({ hasText: exact }).waitFor({ timeout: 20000 }).then(() => true, () => false))
          failures.push(`${lang} ${key}: the title shows "${clean(await title.innerText())}"`);
        let result;
        if (kind === 'print') {
          await settled(page, () => cat.locator('[data-name="btnPRint"]').click());
          result = await outcome(download, `${lang}-${key}`);
        } else if (kind === 'dates') {
          assert.ok(await cat.locator('[data-name="PF_Date"]').isVisible(), 'the security report shows its period');
          await cat.locator('[data-name="btnPRint"]').click();
          const refused = await message.first().waitFor().then(closeMessage);
          if (!/Incorrect date range|مجال التاريخ غير صحيح/.test(refused)) failures.push(`${lang} ${key}: no period: ${refused}`);
          for (const button of ['btn_From', 'btn_to']) {
            await cat.locator(`[data-name="${button}"]`).click();
            const cal = form('TTUniFormCalendar');
            await cal.waitFor();
            await cal.locator('[data-name="btnOk"]').click();
            await cal.waitFor({ state: 'detached' });
          }
          await shot(`catalogue-${lang}-security.png`);
          await settled(page, () => cat.locator('[data-name="btnPRint"]').click());
          result = await outcome(download, `${lang}-${key}`);
        } else if (kind === 'phone') {
          // The demo hotel has no call-accounting link: the box says so and nothing prints.
          const said = await message.first().waitFor({ timeout: 20000 }).then(closeMessage).catch(() => '');
          result = /call accounting|حساب المكالمات/.test(said) ? 'pdf' : `no word on the link: ${said}`;
        } else if (kind === 'form') {
          const opened = windows.filter({ hasNot: page.locator('[data-name="tv1"]') }).last();
          const got = await message.count() ? 'message' : await opened.count() ? 'form' : 'nothing';
          if (got === 'message') result = `error box: ${await closeMessage()}`;
          else if (got === 'form') {
            result = 'pdf';
            await answered(page, opened, () => opened.locator('.vw-title .vw-close').click());
          } else result = 'no form opened';
        } else {
          const dialog = windows.filter({ hasNot: page.locator('[data-name="tv1"]') }).last();
          const got = await message.count() ? 'message' : await dialog.count() ? 'dialog' : 'nothing';
          if (got === 'dialog') {
            // The date dialogs want their dates (today), the transfers report its two cashiers.
            for (const b of ['btnDate', 'btnPickDate_a', 'btnPickDate_b']) {
              const button = dialog.locator(`[data-name="${b}"]`);
              if (!await button.count() || !await button.isVisible()) continue;
              await button.click();
              const cal = form('TTUniFormCalendar');
              await cal.waitFor();
              await cal.locator('[data-name="btnOk"]').click();
              await cal.waitFor({ state: 'detached' });
            }
            for (const name of ['From_User_id', 'To_User_id']) {
              const select = dialog.locator(`[data-name="${name}"] select`);
              if (!await select.count()) continue;
              const values = await select.locator('option').evaluateAll(os => os.map(o => o.value));
              const pick = values.findIndex(v => v !== '' && !/^-?0\b/.test(v));
              if (pick >= 0) await select.selectOption({ index: pick });
            }
            if (key === 'Money_transactions' || key === 'Leaving_customers') await shot(`catalogue-${lang}-${key}-criteria.png`);
            const ok = dialog.locator('button.vw-default, [data-name="btnOk"], [data-name="btn_ok"]').first();
            await settled(page, () => ok.click());
            result = await outcome(download, `${lang}-${key}`);
            if (await dialog.count()) await settled(page, () => dialog.locator('.vw-title .vw-close').click());
          } else result = got === 'message' ? `error box: ${await closeMessage()}` : 'no criteria dialog';
        }
        const want = key === 'TaxBlad_transactionsCSV' ? 'csv' : 'pdf';
        if (result !== want) failures.push(`${lang} ${key}: ${result}`);
        // Whatever is left open above the catalogue is closed before the next report, late boxes too.
        await answerBoxes(page);
      }
      await cat.locator('[data-name="btnOk"]').click();
      await cat.waitFor({ state: 'detached' });
    };

    for (const lang of languages) {
      if (lang === 'ar') {
        const reloaded = page.waitForEvent('load');
        await named('UniSpeedButton1').click();
        await reloaded;
        await loginToDemo(page);
      }
      await round(lang);
    }
    for (const f of failures) console.log('# ' + f);
    assert.deepEqual(failures, []);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'catalogue-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
