// End to end: the main page's menus with the mouse and the keyboard at 1366×768, shortcuts while
// typing, and the direction of typed values, in English and in Arabic. Run by CTest
// (browser_menus) or by hand: VW_SERVER=build/.../src/VireltanWeb node tests/browser/menus.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTools, inBothLanguages, loginToDemo, openBrowser, settled, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const VIEW = { width: 1366, height: 768 };  // the window launchChromium opens
const tools = await browserTools();

const inside = (b, box = { x: 0, y: 0, width: VIEW.width, height: VIEW.height }) =>
  b && b.x >= box.x - 0.5 && b.y >= box.y - 0.5 &&
  b.x + b.width <= box.x + box.width + 0.5 && b.y + b.height <= box.y + box.height + 0.5;

test('menus: fit the window, work with the keys, no shortcuts while typing, typed values keep their direction',
  { timeout: roadTimeout }, async () => {
    const { port, proc, page, errors, close } = await openBrowser(tools, root, 'vw-menus-');
    try {
      mkdirSync(outDir, { recursive: true });
      const named = name => page.locator(`[data-name="${name}"]`);
      const menu = name => page.locator(`.vw-menu[data-name="${name}"]`);
      const focused = () => page.evaluate(() => document.activeElement?.dataset.name ?? '');
      const shot = name => page.screenshot({ path: path.join(outDir, name) });

      const login = async () => {
        await page.locator('[data-form="TMainForm"]').waitFor();
        await loginToDemo(page);
      };

      // Every enabled item of an open menu is inside the window once the menu is scrolled to it, and is
      // what the mouse hits there; a sub-menu opens beside its row, inside the window too.
      const checkReachable = async (name, lang) => {
        const box = menu(name);
        const outer = await box.boundingBox();
        assert.ok(inside(outer), `${name} inside the window: ${JSON.stringify(outer)}`);
        const rows = await box.locator(':scope > .vw-menu-item').all();
        let n = 0;
        for (const row of rows) {
          await row.scrollIntoViewIfNeeded();
          const b = await row.boundingBox();
          const item = await row.getAttribute('data-name');
          assert.ok(inside(b, outer), `${item} shown inside its menu`);
          if (await row.isDisabled()) continue;
          // Fails unless the item itself takes the pointer there. The pointer moves a little each time:
          // a scrolled menu may have put the item right under it.
          await row.hover({ position: { x: 20 + 6 * (n++ % 2), y: b.height / 2 } });
          assert.equal(await focused(), item, 'the item under the mouse is the highlighted one');
          if (await row.getAttribute('aria-haspopup')) {
            await row.click();
            const sub = menu(item);
            await sub.waitFor();
            const s = await sub.boundingBox();
            const parent = await box.boundingBox();
            assert.ok(inside(s), `${item}'s sub-menu inside the window`);
            assert.ok(s.x >= parent.x + parent.width - 8 || s.x + s.width <= parent.x + 8,
              `${item}'s sub-menu beside its menu, not over it`);
            assert.ok(s.y < b.y + b.height && s.y + s.height > b.y, `${item}'s sub-menu level with its row`);
            for (const r of await sub.locator(':scope > .vw-menu-item').all()) {
              await r.hover();
              assert.ok(inside(await r.boundingBox()));
            }
            if (item === 'mArrangeIcons') await shot(`menus-${lang}-submenu.png`);
            await page.keyboard.press('Escape');
            await sub.waitFor({ state: 'detached' });
            assert.equal(await box.count(), 1, 'Escape closes one level');
            assert.equal(await focused(), item, 'the focus goes back to the row of the closed sub-menu');
          }
        }
      };

      const round = async lang => {
        const rtl = lang === 'ar';
        const forward = rtl ? 'ArrowLeft' : 'ArrowRight';
        const back = rtl ? 'ArrowRight' : 'ArrowLeft';
        await login();
        assert.equal(await page.evaluate(() => document.documentElement.dir), rtl ? 'rtl' : 'ltr');

        // The mouse: every drop-down of the bar, every item in it.
        const tops = await named('PMenus').locator('button.vw-has-menu').all();
        assert.deepEqual(await Promise.all(tops.map(t => t.getAttribute('data-name'))),
          ['btnc_Setupdata', 'btnc_Transactions', 'btnc_Systemcontrol']);
        for (const [top, name] of [['btnc_Setupdata', 'pmSetupdata'], ['btnc_Transactions', 'pmTransactions'],
          ['btnc_Systemcontrol', 'pmSystemcontrol']]) {
          await named(top).click();
          await menu(name).waitFor();
          if (name === 'pmTransactions') {
            // Taller than the window: it scrolls inside itself, its bottom on the screen.
            const fit = await menu(name).evaluate(m => ({ scrolls: m.scrollHeight > m.clientHeight + 20, bottom: m.getBoundingClientRect().bottom }));
            assert.ok(fit.scrolls, 'the long menu scrolls');
            assert.ok(fit.bottom <= VIEW.height, 'and ends inside the window');
            await shot(`menus-${lang}-operations.png`);
          }
          await checkReachable(name, lang);
          await page.keyboard.press('Escape');
          await menu(name).waitFor({ state: 'detached' });
          assert.equal(await focused(), top, 'the focus goes back to the menu button');
        }
        // An item far down the long menu, with the mouse: it opens its form.
        await named('btnc_Transactions').click();
        await menu('pmTransactions').locator('[data-name="mRentingCustomers"]').click();
        const renting = page.locator('[data-form="TRentingCustomers"]');
        await renting.waitFor();
        assert.equal(await menu('pmTransactions').count(), 0);
        await renting.locator('.vw-close').click();
        await renting.waitFor({ state: 'detached' });

        // Alt+X, the End Program shortcut, typed in a text box is the box's: nothing ends (the About
        // box below still opens, so the server still answers).
        const unit = named('edUnit').locator('input');
        await unit.fill('12');
        await page.keyboard.press('Alt+x');
        await page.keyboard.press('Alt+X');
        assert.equal(await unit.inputValue(), '12');
        assert.ok(await unit.evaluate(i => i === document.activeElement), 'the focus stays in the box');

        // The keyboard: the bar's button opens its menu at the first item; the arrows walk every
        // enabled item, round at both ends, scrolling the highlighted one into view.
        await named('btnc_Transactions').focus();
        await page.keyboard.press('ArrowDown');
        const ops = menu('pmTransactions');
        await ops.waitFor();
        const enabled = await ops.locator(':scope > .vw-menu-item:not(:disabled)').evaluateAll(rs => rs.map(r => r.dataset.name));
        assert.ok(enabled.length >= 30, `${enabled.length} enabled items`);
        assert.equal(await focused(), enabled[0]);
        for (let i = 1; i < enabled.length; i++) await page.keyboard.press('ArrowDown');
        const last = enabled[enabled.length - 1];
        assert.equal(await focused(), last);
        assert.ok(inside(await ops.locator(`[data-name="${last}"]`).boundingBox(), await ops.boundingBox()),
          'the last item scrolled into view');
        await shot(`menus-${lang}-keys-last.png`);
        await page.keyboard.press('ArrowDown');
        assert.equal(await focused(), enabled[0], 'down from the last item wraps to the first');
        await page.keyboard.press('ArrowUp');
        assert.equal(await focused(), last, 'up from the first wraps to the last');
        await page.keyboard.press('Home');
        assert.equal(await focused(), enabled[0]);
        await page.keyboard.press('End');
        assert.equal(await focused(), last);

        // Forward to the next menu of the bar (past Reports, which has none), into a sub-menu and out.
        await page.keyboard.press(forward);
        const options = menu('pmSystemcontrol');
        await options.waitFor();
        assert.equal(await ops.count(), 0);
        assert.equal(await focused(), 'mUsersSecurity');
        for (let i = 0; i < 12 && await focused() !== 'mArrangeIcons'; i++) await page.keyboard.press('ArrowDown');
        await page.keyboard.press(forward);
        await menu('mArrangeIcons').waitFor();
        assert.equal(await focused(), 'mArrangeByUnitNo');
        await page.keyboard.press(back);
        await menu('mArrangeIcons').waitFor({ state: 'detached' });
        assert.equal(await focused(), 'mArrangeIcons');
        // Backward from the top level goes to the previous menu, and forward again.
        await page.keyboard.press(back);
        await ops.waitFor();
        await page.keyboard.press(forward);
        await options.waitFor();

        // Enter chooses an item: the About box opens and the menu is gone. A question the Alt+X typed above
        // sent for would be there once the page is settled.
        for (let i = 0; i < 12 && await focused() !== 'mAboutProgram'; i++) await page.keyboard.press('ArrowDown');
        assert.equal(await focused(), 'mAboutProgram');
        await settled(page, () => page.keyboard.press('Enter'));
        const about = page.locator('[data-form="TAppAbout"]');
        await about.waitFor();
        assert.equal(await page.locator('.vw-menu').count(), 0);
        assert.equal(await page.locator('[data-form="MessageBox"]').count(), 0, 'no End Program question from the box');
        await shot(`menus-${lang}-about.png`);
        await settled(page, async () => {
          await about.locator('[data-name="btnOk"]').click();
          await about.waitFor({ state: 'detached' });
        });
        assert.equal(proc.exitCode, null, 'the server runs on');
        await named('xLogedin').filter({ hasText: 'Admin' }).waitFor();

        // Typed values take their own direction; the box keeps the page's alignment.
        const dirOf = async text => {
          await unit.fill(text);
          return unit.evaluate(i => ({ dir: i.dir, ltr: i.matches(':dir(ltr)'), align: getComputedStyle(i).textAlign }));
        };
        const side = rtl ? 'right' : 'left';
        for (const text of ['@demo_hotel', 'Room 101.'])
          assert.deepEqual(await dirOf(text), { dir: 'auto', ltr: true, align: side }, text);
        await unit.fill('Room 101.');
        await named('edUnit').screenshot({ path: path.join(outDir, `menus-${lang}-edit-ltr.png`) });
        assert.deepEqual(await dirOf('غرفة ١٠١.'), { dir: 'auto', ltr: false, align: side });
        await named('edUnit').screenshot({ path: path.join(outDir, `menus-${lang}-edit-rtl.png`) });
        await unit.fill('');
      };

      await inBothLanguages(page, port, round);
      assert.deepEqual(errors, []);

      // Outside a text box the shortcut acts: End Program asks first, and No leaves the page at work.
      await named('xFirmName2').click();
      await page.keyboard.press('Alt+X');
      const question = page.locator('[data-form="MessageBox"]');
      await question.waitFor();
      await shot('menus-ar-end-program.png');
      // The No answered to its end: an end of the program would have come by then.
      await settled(page, async () => {
        await page.keyboard.press('Escape');
        await question.waitFor({ state: 'detached' });
      });
      assert.equal(proc.exitCode, null, 'the server runs on');
    } finally {
      await close();
    }
  });
