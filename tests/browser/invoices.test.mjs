// End to end: the stay invoices list of the demo hotel, in English and in Arabic. From the main menu the
// clerk opens the list, clears the filter and finds every stay: the rows show with their columns at the
// widths the form gave them (the grid scrolls across rather than squeezing them), right to left in Arabic,
// with the totals and the count; the list prints as a PDF that names the guests, and the rent contract of
// a listed stay prints too. The insurance invoices list opens the damages of a bill whose guest still
// has insurance left ("Dues"), and prints itself. Windows stack as on a desktop: with the list open, a
// payment of one of its stays taken from the board's unit menu shows on the list once the clerk clicks
// back on it, and a click on the receipt behind the list brings the receipt forward. In a hotel whose room
// prices include their taxes (with a municipality tax beside the VAT), a stay's invoice prints the total
// its bill stores, and its e-invoice code, read from the printed page, carries that total with every tax
// and the bill's VAT, each with its two decimals.
// Run by CTest (browser_invoices) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/invoices.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  browserTools, changeDemoDatabase, closeViewers, deskTools, inBothLanguages, openBrowser, loginToDemo, readDemoDatabase,
  tileOf, waitForValue, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const tools = await browserTools();

test('stay invoices: list every stay, totals, print', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-invoices-');
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const shot = name => page.screenshot({ path: path.join(outDir, name) });

    // The text of the PDF the open viewer shows, without blanks and direction marks.
    const viewedPdf = async (name) => {
      const viewer = page.locator('[data-form="TFormUrlView"]');
      await viewer.waitFor();
      const src = await viewer.locator('iframe').getAttribute('src');
      // Closing the viewer takes its file away: its own frame must have it first, or the frame's
      // late load is refused on a slow machine.
      const frame = await (await viewer.locator('iframe').elementHandle()).contentFrame();
      if (frame) await frame.waitForLoadState('load');
      const pdf = await page.context().request.get(new URL(src, `http://127.0.0.1:${port}/`).href);
      assert.equal(pdf.status(), 200);
      const file = path.join(outDir, name);
      writeFileSync(file, await pdf.body());
      return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[\s\u200e\u200f\u202a-\u202e\u2066-\u2069]+/g, '');
    };
    let insured = false;

    // The tag-length-value items of the e-invoice code on the first page of a printed PDF, by tag.
    const qrItems = file => {
      const png = `${file}-qr`;
      execFileSync('pdftoppm', ['-png', '-r', '200', '-f', '1', '-l', '1', '-singlefile', file, png]);
      const raw = execFileSync('zbarimg', ['-q', '--raw', `${png}.png`], { encoding: 'utf8' }).trim();
      const bytes = Buffer.from(raw, 'base64');
      const items = {};
      for (let i = 0; i + 1 < bytes.length; i += 2 + bytes[i + 1]) items[bytes[i]] = bytes.subarray(i + 2, i + 2 + bytes[i + 1]).toString('utf8');
      return items;
    };
    const withThousands = text => text.replace(/\B(?=(\d{3})+\.)/g, ',');

    const round = async lang => {
      const rtl = lang === 'ar';
      // A stay whose guest left 500 of insurance and was charged 120 of it; room prices that include their
      // taxes, a municipality tax of 2.5 % beside the VAT.
      if (!insured) {
        changeDemoDatabase(start, 'UPDATE Bills_a SET InsuranceCredits = 500, InsuranceDebits = 120 WHERE Bill_id = ' +
          '(SELECT MIN(Bill_id) FROM Bills_a WHERE Checked_out = 0)');
        changeDemoDatabase(start, 'INSERT OR REPLACE INTO Settings (Hotel_id, Setting_id, Setting_name, Setting_value, Dept_ID, ' +
          "User_ID) SELECT Hotel_id, 315, 'RoomCost_include_taxs', 'True', 0, -1 FROM Hotels UNION ALL SELECT " +
          "Hotel_id, 308, 'TaxbaladyPercent', '2.5', 0, -1 FROM Hotels");
        insured = true;
      }
      await loginToDemo(page);
      await named('btnc_Transactions').click();
      await page.locator('.vw-menu [data-name="mSearchInvoices"]').click();
      const list = page.locator('[data-form="TListInvoices"]');
      await list.waitFor();
      const rows = list.locator('[data-name="G"] tbody tr');
      assert.equal(await rows.count(), 0, 'nothing is listed before Find');
      await list.locator('[data-name="btnEmpty"]').click();
      await list.locator('[data-name="btnFind"]').click();
      await rows.first().waitFor();
      const count = await rows.count();
      assert.ok(count >= 5, `the demo's stays are listed (${count})`);
      assert.match(await named('lblCount').innerText(), new RegExp(`${count}$`));
      if (rtl) assert.equal(await list.evaluate(f => getComputedStyle(f).direction), 'rtl');

      // Columns keep their widths: no header is narrower than the form made it, and no cell of the
      // first rows cuts its text.
      const squeezed = await list.locator('[data-name="G"]').evaluate(g => {
        const out = [];
        for (const th of g.querySelectorAll('thead th')) {
          const want = parseFloat(th.style.width);
          if (th.getBoundingClientRect().width < want - 1) out.push(`${th.textContent}: ${th.getBoundingClientRect().width} < ${want}`);
        }
        for (const td of [...g.querySelectorAll('tbody tr')].slice(0, 10).flatMap(tr => [...tr.children])) {
          if (td.scrollWidth > td.clientWidth + 1) out.push(`cell "${td.textContent}" is cut`);
        }
        return out;
      });
      assert.deepEqual(squeezed, [], 'columns are not squeezed');
      // In Arabic the first column (the day) stands at the right.
      const [first, last] = await list.locator('[data-name="G"] thead th').evaluateAll(ths =>
        [ths[0].getBoundingClientRect().left, ths[ths.length - 1].getBoundingClientRect().left]);
      assert.ok(rtl ? first > last : first < last, 'columns run in the reading direction');

      await rows.nth(1).click();
      await shot(`invoices-${lang}-list.png`);

      // The list prints; the PDF names the guest of the first row.
      const guest = (await rows.first().locator('td:nth-child(4)').innerText()).trim();
      await list.locator('[data-name="btnPrintAll"]').click();
      const text = await viewedPdf(`invoices-${lang}-list.pdf`);
      assert.ok(text.includes(guest.replace(/\s+/g, '')), `the print names ${guest}`);
      await closeViewers(page);

      // The rent contract of the selected stay names its guest.
      const tenant = (await rows.nth(1).locator('td:nth-child(4)').innerText()).trim();
      await rows.nth(1).click();
      await list.locator('[data-name="btnPrintContract"]').click();
      const contract = await viewedPdf(`invoices-${lang}-contract.pdf`);
      assert.ok(contract.includes(tenant.replace(/\s+/g, '')), `the contract names ${tenant}`);
      await closeViewers(page);

      // The stay's invoice: the total its bill stores, in figures, and the same total and the bill's VAT
      // in the code, each as printed.
      const bill = (await rows.nth(1).locator('td:nth-child(5)').innerText()).trim();
      await list.locator('[data-name="btnPrint"]').click();
      const invoice = await viewedPdf(`invoices-${lang}-invoice.pdf`);
      await closeViewers(page);
      const [total, vat] = ['Total_Cost', 'Added_Tax_amount'].map(field =>
        readDemoDatabase(start, `SELECT printf('%.2f', ${field}) FROM Bills_a WHERE Bill_id = ${bill}`));
      const code = qrItems(path.join(outDir, `invoices-${lang}-invoice.pdf`));
      assert.equal(code[1], 'فندق تجريبي', 'the code names the seller');
      assert.equal(code[4], total, `the code carries bill ${bill}'s total`);
      assert.equal(code[5], vat, `the code carries bill ${bill}'s VAT`);
      assert.ok(invoice.includes(withThousands(total)), `the invoice prints ${total}`);
      await list.locator('[data-name="x11SpeedButton1"]').click();
      await list.waitFor({ state: 'detached' });

      // The insurance invoices list: "Dues" opens the damages of the insured stay, Print the list.
      await named('btnc_Transactions').click();
      await page.locator('.vw-menu [data-name="mInsuranceDues"]').click();
      const insurance = page.locator('[data-form="TListInsuranceInvoices"]');
      await insurance.waitFor();
      const insuredRow = insurance.locator('[data-name="G"] tbody tr', { hasText: '380' });
      await insuredRow.first().click();
      const dues = insurance.locator('[data-name="btnDamages"]');
      await dues.waitFor({ state: 'visible' });
      await dues.click();
      const damages = page.locator('[data-form="TRentDamages"]');
      await damages.waitFor();
      assert.match(await damages.locator('[data-name="InsBalance"]').innerText(), /380/);
      await shot(`invoices-${lang}-damages.png`);
      await damages.locator('[data-name="btnClose"]').click();
      await damages.waitFor({ state: 'detached' });
      await insurance.locator('[data-name="btnPrint"]').click();
      const statement = await viewedPdf(`invoices-${lang}-insurance.pdf`);
      assert.ok(statement.includes(rtl ? 'مستحقاتتأمينيةلفاتورة' : 'BillInsuranceDues'), 'the list\'s own layout');
      assert.ok(statement.includes('380.00'), 'the insurance left of the stay');
      await closeViewers(page);
      await insurance.locator('[data-name="x11SpeedButton1"]').click();
      await insurance.waitFor({ state: 'detached' });
    };

    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'invoices-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});

test('stay invoices: a payment taken on the board shows when the list comes back to the front', { timeout: roadTimeout }, async () => {
  const { start, port, page, errors, close } = await openBrowser(tools, root, 'vw-invoices-front-');
  try {
    mkdirSync(outDir, { recursive: true });
    const { form, operation, closeForm } = deskTools(page);
    const figure = text => Number(text.replace(/[^\d.-]/g, ''));
    // Whose window the page shows at a point: the data-form of the window there.
    const windowAt = (x, y) => page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest('[data-form]')?.dataset.form, [x, y]);
    // A point on a window's title bar at its start, away from its close box.
    const barStart = (box, rtl) => [rtl ? box.x + box.width - 12 : box.x + 12, box.y + 10];

    const round = async lang => {
      const rtl = lang === 'ar';
      await loginToDemo(page);
      // The open stays that owe, on units the board shows rented; the one nearest the top of the desk.
      const owing = String(readDemoDatabase(start, "SELECT group_concat(a.Bill_id || ':' || b.Unit_id, ' ') FROM Bills_a a " +
        'JOIN Bills_b b ON b.Hotel_id = a.Hotel_id AND b.Bill_id = a.Bill_id AND b.Row_id = (SELECT MAX(Row_id) FROM ' +
        'Bills_b x WHERE x.Hotel_id = a.Hotel_id AND x.Bill_id = a.Bill_id) WHERE a.Checked_out = 0 AND a.Total_Cost > a.Credits'))
        .split(' ').map(p => p.split(':'));
      let stay = null;
      for (const [bill, unit] of owing) {
        const tile = tileOf(page, unit);
        if (!await tile.count() || !await tile.evaluate(t => t.classList.contains('st-1'))) continue;
        const box = await tile.boundingBox();
        if (box && (!stay || box.y < stay.box.y)) stay = { bill, unit, tile, box };
      }
      assert.ok(stay, `a rented unit owes (${owing.join(' ')})`);

      await operation('mSearchInvoices');
      const list = form('TListInvoices');
      await list.waitFor();
      await list.locator('[data-name="btnEmpty"]').click();
      await list.locator('[data-name="btnFind"]').click();
      const row = list.locator('[data-name="G"] tbody tr', {
        has: page.locator('td:nth-child(5)', { hasText: new RegExp(`^${stay.bill}$`) }),
      });
      await row.waitFor();
      const cost = figure(await row.locator('td:nth-child(8)').innerText());
      const owed = figure(await row.locator('td:nth-child(10)').innerText());
      assert.ok(owed > 0, `bill ${stay.bill} owes`);

      // The list stands lower on the page, out of the way of the unit's tile (placed, not dragged: the
      // title bar's drag follows only the first move of Playwright's mouse).
      const below = Math.round(Math.max(stay.box.y + stay.box.height + 12, 300));
      await list.evaluate((w, top) => { w.style.top = `${top}px`; }, below);
      let box = await list.boundingBox();
      assert.equal(Math.round(box.y), below);

      // The board's unit menu takes the payment; its receipt comes up over the list.
      await stay.tile.click({ button: 'right' });
      await page.locator('.vw-menu[data-name="opMenu"] [data-name="opPayments"]').click();
      const voucher = form('TVoucherCollect');
      await voucher.waitFor();
      await waitForValue(async () => figure(await voucher.locator('[data-name="xCredits"] input').inputValue()), owed,
        `the voucher proposes the dues [${lang}]`);
      await voucher.locator('[data-name="btnSave"]').click();
      await voucher.waitFor({ state: 'detached' });
      const viewer = form('TFormUrlView');
      await viewer.waitFor();
      assert.equal(figure(await row.locator('td:nth-child(9)').innerText()), cost - owed, 'the list waits behind');

      // A click back on the list brings it over the receipt and shows the payment.
      box = await list.boundingBox();
      const receipt = await viewer.boundingBox();
      const overlap = [receipt.x + receipt.width / 2, Math.min(box.y, receipt.y + receipt.height) + 20];
      assert.ok(box.y < receipt.y + receipt.height - 40, 'the list and the receipt overlap');
      assert.equal(await windowAt(...overlap), 'TFormUrlView');
      await page.mouse.click(...barStart(box, rtl));
      await waitForValue(async () => [figure(await row.locator('td:nth-child(9)').innerText()),
        figure(await row.locator('td:nth-child(10)').innerText())], [cost, 0], `the list shows the payment [${lang}]`);
      assert.equal(await windowAt(...overlap), 'TListInvoices', 'the list is in front');
      await page.screenshot({ path: path.join(outDir, `invoices-${lang}-front.png`) });

      // A click on the receipt behind brings it forward.
      await page.mouse.click(...barStart(receipt, rtl));
      await waitForValue(() => windowAt(...overlap), 'TFormUrlView', `the receipt comes forward [${lang}]`);
      await closeViewers(page);
      await closeForm(list, 'x11SpeedButton1');
    };

    await inBothLanguages(page, port, round);
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: path.join(outDir, 'invoices-front-failure.png') }).catch(() => {});
    throw e;
  } finally {
    await close();
  }
});
