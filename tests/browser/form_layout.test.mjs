// End to end: the layout of every form of the program, in English and Arabic, in the light and the
// dark theme, at 1366×768. Run by CTest (browser_form_layout_en and _ar) or by hand:
//     VW_SERVER=build/.../src/VireltanWeb node tests/browser/form_layout.test.mjs
// VW_LAYOUT_ONLY=TBanksList,TUnitsList limits the run to those forms (the main page is always checked);
// VW_LAYOUT_LANG=ar to one language, VW_LAYOUT_THEME=dark to one theme; VW_LAYOUT_PART=2/3 to the second
// of three parts of the menu items and of the catalogue (the main page, the form catalogue itself and
// the menus on the way are in every part).
//
// The forms: the main page after a login; every item of the main menu whose click opens a window
// (an item that only shows a box has the box answered, No or Cancel where offered, and is left);
// and every form of the form catalogue (src/platform/web/catalogue.h), which the server offers
// under --form-catalogue: the editors, pickers and questions that other forms open. A new form is
// covered once it is in the menu or has its VW_CATALOGUE_FORM line; a catalogue form that opens no
// window, or any error box, fails the test. The check-out of a stay that changed room, with its grid
// of old rents, is reached from the board: a guest is checked in and moved once, and each pass opens
// the check-out of the new unit from its menu.
//
// The rules, checked on every form as it appears (a window shows the form as it opens):
//  1. Fit: the window lies inside the viewport and its body does not scroll; nothing of the form
//     needs the window itself to be scrolled.
//  2. Reach: every visible control lies inside each ancestor up to the window that clips its
//     content (overflow other than visible) or is itself a control (a panel, a group, a tab: what
//     spills out of one lies over its neighbours), in each direction separately. Where that ancestor
//     scrolls in that direction (a panel with setScroll, a scroll box, a grid, a tree) and is not the
//     window's body, its own scrolling reaches the control, and the rule goes on with the
//     ancestor's visible box in place of the control's. Only the outermost control that fails is
//     reported.
//  3. Overlap: no two visible controls of one container (the nearest control around them) overlap
//     by more than 1 px in both directions. A field's caption and its box are one control; a frame
//     that takes no pointer (a selection box) may lie over what it frames.
//  4. Rows: a grid has room below its header for the rows it is made for (setVisibleRows, else 3).
//  5. Content: no label, button, check box, tab, group caption, field (its caption and its box),
//     field caption or window title shows less than its content (wider or taller than the box by
//     more than 1 px): no cut text, and no memo spilling out of the height the form gave it.
//  6. Contrast: the text of labels, buttons, check boxes, captions and inputs that are enabled
//     contrasts with the background behind it by at least 3:1, so that colours fixed by a form
//     stay readable in the dark theme.
//  7. Squeeze: no visible control is pressed below 8 px in either direction unless the form gave
//     it that size itself.
//  8. Captions: no heading, caption, button, field caption, placeholder or title reads as a field name
//     of the database ("Cust_id", "Date_out", "UnitNo").
//  9. Fill: a box that takes no typing (read-only, disabled, or inside a disabled container) has the
//     read-only fill of the boxes around it, never the white of a box to type in.
// On the main page the board's hover panel, shown next to the lowest tile in sight, lies inside the
// viewport and inside the desk.
// Each further tab of a form's page controls is shown and checked too. Screenshots of every form
// go to tests/browser/out/layout-<form>[-<tab>]-<language>-<theme>.png; with VW_LAYOUT_SHOTS=problems
// (as CTest runs it) only of those with a problem, since a screenshot costs more than the checks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  answerBoxes as answerBoxesOf, browserTools, checkInAndChangeRoom, loginToDemo, openBrowser, settled, tileOf, roadTimeout
} from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const outDir = path.join(here, 'out');
const only = (process.env.VW_LAYOUT_ONLY || '').split(',').filter(Boolean);
// CTest runs each language as tests of its own, side by side.
const languages = (process.env.VW_LAYOUT_LANG || 'en,ar').split(',').filter(Boolean);
const themes = (process.env.VW_LAYOUT_THEME || 'light,dark').split(',').filter(Boolean);
// CTest also runs the walk in parts, side by side: a menu item or catalogue form belongs to the part its
// name hashes to, so that a part takes the same items whatever the menus show on the way.
const [partNo, parts] = (process.env.VW_LAYOUT_PART || '1/1').split('/').map(Number);
assert.ok(parts >= 1 && partNo >= 1 && partNo <= parts, `VW_LAYOUT_PART=${process.env.VW_LAYOUT_PART} is not k/n`);
const inPart = name => [...name].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 1000003, 7) % parts === partNo - 1;
const everyShot = (process.env.VW_LAYOUT_SHOTS || 'all') === 'all';
const tools = await browserTools();

// Runs in the page: the rules above on one window (or the page itself). Returns the problems.
function inspectForm(id) {
  const win = document.querySelector(`[data-form][data-id="${id}"]`);
  if (!win) return ['the form is gone'];
  const problems = [];
  const round = v => Math.round(v);
  const nameOf = e => e.dataset.name || e.dataset.form || e.className;
  const shown = e => {
    if (!e.getClientRects().length) return false;
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
  };
  const body = win.querySelector(':scope > .vw-body');

  // 1. Fit.
  const wr = win.getBoundingClientRect();
  if (wr.left < -0.5 || wr.top < -0.5 || wr.right > innerWidth + 0.5 || wr.bottom > innerHeight + 0.5)
    problems.push(`the window (${round(wr.width)}×${round(wr.height)} at ${round(wr.left)},${round(wr.top)}) leaves the ${innerWidth}×${innerHeight} viewport`);
  if (body.scrollHeight > body.clientHeight + 1 || body.scrollWidth > body.clientWidth + 1)
    problems.push(`the window's body needs scrolling: ${body.scrollWidth}×${body.scrollHeight} in ${body.clientWidth}×${body.clientHeight}`);

  // The box an element shows its content in (inside borders and scroll bars), in page coordinates.
  const inner = a => {
    const r = a.getBoundingClientRect();
    const cs = getComputedStyle(a);
    const bl = parseFloat(cs.borderLeftWidth), br = parseFloat(cs.borderRightWidth), bt = parseFloat(cs.borderTopWidth);
    const bar = a.offsetWidth - bl - br - a.clientWidth;
    const left = r.left + bl + (cs.direction === 'rtl' ? bar : 0);
    return { x: [left, left + a.clientWidth], y: [r.top + bt, r.top + bt + a.clientHeight] };
  };

  // 2. Reach.
  const controls = [...win.querySelectorAll('[data-id]')].filter(shown);
  const failed = new Set();
  for (const e of controls) {
    const up = e.parentElement.closest('[data-id]');
    if (up && failed.has(up)) { failed.add(e); continue; }
    const r = e.getBoundingClientRect();
    const span = { x: [r.left, r.right], y: [r.top, r.bottom] };
    let why = '';
    for (let a = e.parentElement; a && !why; a = a === win ? null : a.parentElement) {
      const cs = getComputedStyle(a);
      const box = inner(a);
      for (const axis of ['x', 'y']) {
        const overflow = axis === 'x' ? cs.overflowX : cs.overflowY;
        // A control that holds others keeps them inside even where it does not clip: what spills
        // out of it lies over its neighbours.
        if (overflow === 'visible' && !a.dataset.id) continue;
        if ((overflow === 'auto' || overflow === 'scroll') && a !== body) {
          span[axis] = [Math.max(span[axis][0], box[axis][0]), Math.min(span[axis][1], box[axis][1])];
          continue;
        }
        const [lo, hi] = box[axis];
        if (span[axis][0] < lo - 1 || span[axis][1] > hi + 1) {
          why = `${axis === 'x' ? 'columns' : 'rows'} ${round(span[axis][0])}–${round(span[axis][1])} lie outside ` +
            `${a === body || a === win ? 'the window' : nameOf(a.closest('[data-id]') || a)} (${round(lo)}–${round(hi)})`;
          break;
        }
      }
    }
    if (why) {
      failed.add(e);
      problems.push(`${nameOf(e)} cannot be reached: ${why}`);
    }
  }

  // 3. Overlap.
  const groups = new Map();
  for (const e of controls) {
    // A frame that takes no pointer (a selection box) lies over what it frames on purpose.
    if (getComputedStyle(e).pointerEvents === 'none') continue;
    const holder = e.parentElement.closest('[data-id]');
    if (!groups.has(holder)) groups.set(holder, []);
    groups.get(holder).push(e);
  }
  for (const kids of groups.values()) {
    const boxes = kids.map(k => [k, k.getBoundingClientRect()]);
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, ra] = boxes[i], [b, rb] = boxes[j];
        const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (w > 1 && h > 1) problems.push(`${nameOf(a)} and ${nameOf(b)} overlap by ${round(w)}×${round(h)}`);
      }
    }
  }

  // 4. Rows.
  for (const g of win.querySelectorAll('.vw-grid')) {
    if (!shown(g)) continue;
    const cs = getComputedStyle(g);
    const madeFor = Number(cs.getPropertyValue('--vw-rows')) || 3;
    const rowH = parseFloat(cs.getPropertyValue('--row-h')) || 30;
    const head = g.querySelector('thead');
    const room = Math.floor((g.clientHeight - (head ? head.getBoundingClientRect().height : 0) + 1) / rowH);
    if (room < madeFor) problems.push(`${nameOf(g)} shows ${room} of the ${madeFor} rows it is made for (${g.clientHeight} px high)`);
  }

  // 5. Content.
  const texts = win.querySelectorAll(
    '.vw-label, button.vw-button, button.vw-speed, .vw-checkline, .vw-field, label.vw-caption, button.vw-tab, legend, .vw-title-text, .vw-upload > button');
  // A button clips its content without scrolling, so the text's own extent counts too (across only:
  // a font's glyph boxes are taller than its line).
  const range = document.createRange();
  for (const t of texts) {
    if (!shown(t) || (!t.textContent.trim() && !t.classList.contains('vw-field'))) continue;
    range.selectNodeContents(t);
    const r = range.getBoundingClientRect();
    const box = inner(t);
    if (t.scrollWidth > t.clientWidth + 1 || t.scrollHeight > t.clientHeight + 1 ||
        r.left < box.x[0] - 1 || r.right > box.x[1] + 1) {
      const holder = t.closest('[data-id]');
      problems.push(`the content "${t.textContent.trim().slice(0, 40)}" of ${nameOf(holder === win ? t : holder)} is cut: ` +
        `${round(Math.max(r.width, t.scrollWidth))}×${t.scrollHeight} in ${t.clientWidth}×${t.clientHeight}`);
    }
  }

  // 6. Contrast.
  const probe = document.createElement('canvas').getContext('2d');
  const rgba = css => {
    probe.clearRect(0, 0, 1, 1);
    probe.fillStyle = '#000';
    probe.fillStyle = css;
    probe.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = probe.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const background = e => {
    const layers = [];
    for (let a = e; a; a = a.parentElement) {
      const c = rgba(getComputedStyle(a).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    let [r, g, b] = [255, 255, 255];
    for (const [lr, lg, lb, la] of layers.reverse()) [r, g, b] = [r * (1 - la) + lr * la, g * (1 - la) + lg * la, b * (1 - la) + lb * la];
    return [r, g, b];
  };
  const luminance = ([r, g, b]) => {
    const f = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const readable = win.querySelectorAll(
    '.vw-label, button.vw-button, .vw-checkline, label.vw-caption, legend, .vw-field > input, .vw-field > select, .vw-field > textarea, .vw-title-text, .vw-table td');
  let contrastReports = 0;
  for (const t of readable) {
    if (!shown(t) || t.closest('.vw-disabled') || t.disabled || !(t.textContent.trim() || t.value)) continue;
    const fg = rgba(getComputedStyle(t).color);
    const bg = background(t);
    const [l1, l2] = [luminance(fg), luminance(bg)].sort((p, q) => q - p);
    const ratio = (l1 + 0.05) / (l2 + 0.05);
    if (ratio < 3 && contrastReports++ < 5) {
      const holder = t.closest('[data-id]');
      problems.push(`the text "${(t.textContent.trim() || t.value).slice(0, 40)}" of ${nameOf(holder === win ? t : holder)} ` +
        `is hard to read: contrast ${ratio.toFixed(2)}:1`);
    }
  }

  // 7. Squeeze: a control the layout pressed below 8 px, which the form did not size so itself.
  for (const e of controls) {
    const r = e.getBoundingClientRect();
    const thin = (r.height < 8 && !e.style.height) || (r.width < 8 && !e.style.width);
    if (thin && !failed.has(e)) problems.push(`${nameOf(e)} is squeezed to ${round(r.width)}×${round(r.height)}`);
  }

  // 9. Fill: a box that takes no typing (read-only, disabled, or in a disabled container) has the read-only
  // fill, so that in a dimmed row it does not stand out white beside the read-only boxes around it.
  const fillProbe = document.createElement('div');
  fillProbe.style.background = 'var(--surface-2)';
  win.append(fillProbe);
  const readOnlyFill = getComputedStyle(fillProbe).backgroundColor;
  fillProbe.remove();
  const boxes = win.querySelectorAll(
    '.vw-field > input:not([type=checkbox]):not([type=radio]), .vw-field > select, .vw-field > textarea, .vw-field > .vw-date > input[type=text]');
  for (const i of boxes) {
    if (!shown(i) || !(i.readOnly || i.disabled || i.closest('.vw-disabled'))) continue;
    if (getComputedStyle(i).backgroundColor !== readOnlyFill)
      problems.push(`${nameOf(i.closest('[data-id]'))} takes no typing but has a fill of its own (${getComputedStyle(i).backgroundColor})`);
  }

  // 8. Captions: words joined by underscores, or capitalised words run together, are names for the
  // program, not for the user (the form catalogue lists class names on purpose).
  if (win.dataset.form === 'FormCatalogue') return problems;
  const fieldName = /^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$|^[A-Z][a-z]+(No|Id|ID|Name|Date|Time|Type)$/;
  const captions = [...win.querySelectorAll(
    '.vw-table th, label.vw-caption, legend, button.vw-button, button.vw-tab, .vw-checkline, .vw-title-text')]
    .filter(shown).map(t => [t, t.textContent.trim()])
    .concat([...win.querySelectorAll('input[placeholder]')].filter(shown).map(i => [i, i.placeholder.trim()]));
  for (const [t, text] of captions) {
    if (fieldName.test(text)) problems.push(`${nameOf(t.closest('[data-id]') || t)} is captioned with the field name "${text}"`);
  }
  return problems;
}

// Runs in the page: the hover panel's box against the viewport and the desk that holds it.
function hoverPanelPlace() {
  const panel = document.querySelector('.vw-hover-panel');
  if (!panel || !panel.getClientRects().length) return ['the hover panel is not shown'];
  const r = panel.getBoundingClientRect();
  const problems = [];
  const round = v => Math.round(v);
  if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
    problems.push(`the hover panel (${round(r.left)},${round(r.top)}–${round(r.right)},${round(r.bottom)}) leaves the ${innerWidth}×${innerHeight} viewport`);
  for (let a = panel.parentElement; a && a !== document.body; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
    const b = a.getBoundingClientRect();
    const [top, bottom] = [b.top + a.clientTop, b.top + a.clientTop + a.clientHeight];
    const [left, right] = [b.left + a.clientLeft, b.left + a.clientLeft + a.clientWidth];
    if (r.top < top - 1 || r.bottom > bottom + 1 || r.left < left - 1 || r.right > right + 1)
      problems.push(`the hover panel is cut off by ${a.dataset.name || a.className}`);
    break;
  }
  return problems;
}

test('form layout: every form fits, reaches, keeps apart, shows its rows and its text', { timeout: roadTimeout }, async () => {
  const { port, page, errors, close } = await openBrowser(tools, root, 'vw-layout-', ['--form-catalogue']);
  try {
    mkdirSync(outDir, { recursive: true });
    const named = name => page.locator(`[data-name="${name}"]`);
    const failures = [];
    let where = '';
    const fail = text => {
      failures.push(`${where}: ${text}`);
      if (process.env.VW_LAYOUT_VERBOSE) console.log(failures.at(-1));
    };

    // The page is quiet once every answer to what it sent is in (a handler that shows progress, the board
    // at the login, sends the rest later, and the page waits for it), and drawn.
    const settle = async () => {
      await settled(page, undefined, 30000).catch(e => {
        throw new Error(`${where}: the page did not settle: ${e.message}`);
      });
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    };

    // Windows of the layer by a key of their own: forms by id, boxes by their dialog number.
    const windows = () => page.evaluate(() => [...document.querySelectorAll('#layer > .vw-window')].map(w => ({
      key: w.dataset.id ? 'f' + w.dataset.id : 'd' + w.dataset.dialog,
      id: w.dataset.id, form: w.dataset.form, text: w.querySelector('.vw-message-text')?.textContent || '',
    })));
    // Answers the boxes that came up (No, else Cancel, else the first button) and returns their texts.
    const answerBoxes = async before => {
      const texts = await answerBoxesOf(page, {
        except: new Set([...before].filter(k => k.startsWith('d')).map(k => k.slice(1))),
        choose: results => ['7', '2'].find(r => results.includes(r)) || results[0],
      });
      await settle();
      return texts;
    };
    const newForms = async before => (await windows()).filter(w => w.id && !before.has(w.key));

    const closeMenus = async () => {
      for (let i = 0; i < 4 && await page.locator('.vw-menu').count(); i++) await page.keyboard.press('Escape');
      if (await page.locator('.vw-menu').count()) await page.mouse.click(683, 760);
      await page.locator('.vw-menu').first().waitFor({ state: 'detached' });
    };
    // Opens the drop-down of a tool-bar button and the sub-menus on the way; returns the last box.
    const openMenuPath = async menuPath => {
      await closeMenus();
      await named(menuPath[0]).click();
      let box = page.locator('.vw-menu').first();
      await box.waitFor();
      for (const item of menuPath.slice(1)) {
        await box.locator(`.vw-menu-item[data-name="${item}"]`).click();
        box = page.locator(`.vw-menu[data-name="${item}"]`);
        await box.waitFor();
      }
      return box;
    };
    const menuRows = box => box.evaluate(b => [...b.querySelectorAll('.vw-menu-item')]
      .filter(r => r.closest('.vw-menu') === b)
      .map(r => ({ name: r.dataset.name, disabled: r.disabled, sub: r.getAttribute('aria-haspopup') === 'menu' })));

    let lang = 'en';
    const checked = new Set();   // form classes checked in this language
    // The page's theme is a class of its body alone, so each window is checked in every theme while it
    // is open rather than opened again for each.
    const showTheme = name => page.evaluate(n => {
      for (const cls of [...document.body.classList]) if (cls.startsWith('theme-')) document.body.classList.remove(cls);
      document.body.classList.add('theme-' + n);
    }, name);
    // The rules on one window (or the page) as it is now, in each theme, and its screenshots.
    const inspect = async (id, file, check = inspectForm) => {
      const at = where;
      for (const theme of themes) {
        if (themes.length > 1) await showTheme(theme);
        where = `${at} {${theme}}`;
        const problems = await page.evaluate(check, id);
        for (const p of problems) fail(p);
        if (everyShot || problems.length) await page.screenshot({ path: path.join(outDir, `layout-${file}-${lang}-${theme}.png`) });
      }
      if (themes.length > 1) await showTheme(themes[0]);
      where = at;
    };
    // The form as it opens, then each further tab of its page controls.
    const checkForm = async (f, how) => {
      where = `${f.form} (${how}) [${lang}]`;
      await inspect(f.id, f.form);
      const tabs = page.locator(`[data-form][data-id="${f.id}"] .vw-tabs > button.vw-tab:not([hidden]):not(.vw-active)`);
      const shownFirst = await page.locator(`[data-form][data-id="${f.id}"] .vw-tabs > button.vw-tab.vw-active`)
        .evaluateAll(ts => ts.map(t => t.dataset.name));
      for (let done = new Set(shownFirst); ;) {
        const names = await tabs.evaluateAll(ts => ts.map(t => t.dataset.name));
        const next = names.find(n => !done.has(n));
        if (!next) break;
        done.add(next);
        await tabs.and(page.locator(`[data-name="${next}"]`)).click();
        await settle();
        const sheet = next.replace(/:tab$/, '');
        where = `${f.form} tab ${sheet} (${how}) [${lang}]`;
        await inspect(f.id, `${f.form}-${sheet}`);
      }
      checked.add(f.form);
    };
    const closeForm = async f => {
      for (let tries = 0; tries < 3; tries++) {
        const win = page.locator(`[data-form][data-id="${f.id}"]`);
        if (!await win.count()) return;
        const before = new Set((await windows()).map(w => w.key));
        await win.locator('.vw-title .vw-close').click();
        await settle();
        await answerBoxes(before);
      }
      fail(`${f.form} does not close`);
    };
    // Whatever an action brought up: its boxes answered, its forms checked and closed again.
    const handleOutcome = async (before, how) => {
      await settle();
      const texts = await answerBoxes(before);
      const forms = await newForms(before);
      for (const f of forms) if (!only.length || only.includes(f.form)) await checkForm(f, how);
      for (const f of forms.reverse()) await closeForm(f);
      return { texts, forms: forms.map(f => f.form) };
    };

    const logIn = async () => {
      await page.locator('[data-form="TMainForm"]').waitFor();
      await loginToDemo(page);
      await settle();
      const texts = await answerBoxes(new Set());
      assert.deepEqual(texts, [], 'no box after the login');
    };
    // The theme as a clerk picks it, on the main page.
    const setTheme = async name => {
      const select = named('ThemeComboBox').locator('select');
      const labels = await select.locator('option').allTextContents();
      const index = labels.findIndex(t => ({ light: ['Light', 'فاتح'], dark: ['Dark', 'داكن'] })[name].includes(t));
      await select.selectOption({ index });
      await page.waitForFunction(n => document.body.classList.contains('theme-' + n), name);
      await settle();
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await logIn();

    // The menu items that open windows, found by walking the whole menu once; the later passes
    // open only those.
    const menuTops = await page.locator('[data-name="PMenus"] button.vw-speed.vw-has-menu')
      .evaluateAll(bs => bs.map(b => b.dataset.name));
    assert.ok(menuTops.length >= 3, 'the tool bar has its menus');
    const opening = [];     // menu paths of the items that open a window
    const catalogue = [];   // class names of the catalogue
    const walkMenu = async () => {
      const queue = menuTops.map(t => [t]);
      while (queue.length) {
        const menuPath = queue.shift();
        const rows = await menuRows(await openMenuPath(menuPath));
        for (const row of rows) {
          // Changing the user logs out; every other item is tried. Sub-menus are opened in every part,
          // the form catalogue too: each part opens its forms from it.
          if (row.disabled || row.name === 'mChangeCurrentUser') continue;
          if (!row.sub && row.name !== 'mFormCatalogue' && !inPart(row.name)) continue;
          const box = await openMenuPath(menuPath);
          const before = new Set((await windows()).map(w => w.key));
          await box.locator(`.vw-menu-item[data-name="${row.name}"]`).click();
          await settle();
          if (await page.locator(`.vw-menu[data-name="${row.name}"]`).count()) {
            queue.push([...menuPath, row.name]);
            continue;
          }
          where = `menu item ${row.name} [${lang}]`;
          const out = await handleOutcome(before, 'menu ' + row.name);
          if (out.forms.length) opening.push([...menuPath, row.name]);
          if (row.name === 'mFormCatalogue') continue;
          // A voucher item with no unit selected on the board is refused by its own form.
          for (const t of out.texts)
            if (!/not available yet|غير متاحة? بعد|end the program|إنهاء البرنامج|Invoice number must be specified|يجب تحديد رقم عقد الإيجار/.test(t))
              fail(`the box "${t}"`);
        }
      }
      await closeMenus();
    };
    const openMenuItem = async menuPath => {
      const box = await openMenuPath(menuPath.slice(0, -1));
      const before = new Set((await windows()).map(w => w.key));
      await box.locator(`.vw-menu-item[data-name="${menuPath.at(-1)}"]`).click();
      return before;
    };
    const catalogueItem = () => opening.find(p => p.at(-1) === 'mFormCatalogue');

    const pass = async first => {
      checked.clear();
      const main = await page.locator('[data-form="TMainForm"]').getAttribute('data-id');
      where = `TMainForm [${lang}]`;
      await inspect(main, 'TMainForm');
      // The hover panel of the lowest tile in sight, then of the last one in the line.
      const tiles = await page.locator('[data-name^="Unit_"].vw-tile').evaluateAll(ts => ts
        .map(t => ({ name: t.dataset.name, r: t.getBoundingClientRect() }))
        .filter(t => t.r.bottom <= innerHeight && t.r.top >= 0 && t.r.width > 0)
        .map(t => ({ name: t.name, bottom: t.r.bottom, end: document.documentElement.dir === 'rtl' ? -t.r.left : t.r.right })));
      if (!only.length && tiles.length) {
        const lowest = tiles.reduce((a, b) => (b.bottom > a.bottom || (b.bottom === a.bottom && b.end > a.end) ? b : a));
        await named(lowest.name).hover();
        await page.locator('.vw-hover-panel').waitFor({ state: 'visible' });
        await settle();
        where = `TMainForm hover panel of ${lowest.name} [${lang}]`;
        await inspect(null, 'hover', hoverPanelPlace);
        await page.mouse.move(2, 2);
        await settle();
      }

      if (first) {
        await walkMenu();
      } else {
        for (const menuPath of opening) {
          where = `menu item ${menuPath.at(-1)} [${lang}]`;
          const before = await openMenuItem(menuPath);
          const out = await handleOutcome(before, 'menu ' + menuPath.at(-1));
          if (!out.forms.length) fail('no window opened');
        }
      }
      assert.ok(catalogueItem(), 'the menu offers the form catalogue');
      if (!catalogue.length) {
        const before = await openMenuItem(catalogueItem());
        await settle();
        const [cat] = await newForms(before);
        assert.equal(cat?.form, 'FormCatalogue');
        catalogue.push(...await page.locator('[data-form="FormCatalogue"] [data-name="PForms"] button.vw-button')
          .evaluateAll(bs => bs.map(b => b.dataset.name)));
        await closeForm(cat);
        assert.ok(catalogue.length > 20, 'the catalogue lists the forms');
      }
      for (const name of catalogue) {
        if (checked.has(name) || (only.length && !only.includes(name)) || !inPart(name)) continue;
        const before = await openMenuItem(catalogueItem());
        await settle();
        where = `catalogue ${name} [${lang}]`;
        const cat = page.locator('[data-form="FormCatalogue"]');
        await cat.locator(`[data-name="PForms"] [data-name="${name}"]`).click();
        const out = await handleOutcome(before, 'catalogue');
        for (const t of out.texts) fail(`the box "${t}"`);
        if (!out.forms.includes(name)) fail(`the catalogue opened ${out.forms.join(', ') || 'no window'}`);
      }
      if ((!only.length || only.includes('TCheckOut')) && inPart('TCheckOut')) {
        // The stay moved once serves every pass: the check-out is only opened and closed.
        if (!moved) {
          const [from, to] = await page.locator('[data-name^="Unit_"].st-0 .vw-tile-cap').allInnerTexts();
          await checkInAndChangeRoom(page, from, to, 'Layout Guest', '1098765009');
          await settle();
          moved = to;
        }
        await page.mouse.move(2, 2);
        await tileOf(page, moved).click({ button: 'right' });
        const before = new Set((await windows()).map(w => w.key));
        await page.locator('.vw-menu[data-name="opMenu"] [data-name="opCheckOut"]').click();
        where = `TCheckOut after a change of room [${lang}]`;
        await settle();
        for (const t of await answerBoxes(before)) fail(`the box "${t}"`);
        const opened = await newForms(before);
        const out = opened.find(f => f.form === 'TCheckOut');
        if (!out) fail(`the unit menu opened ${opened.map(f => f.form).join(', ') || 'no window'}`);
        else if (!await page.locator(`[data-id="${out.id}"] [data-name="gbOld"]`).isVisible()) fail('no old rents shown');
        else await checkForm(out, 'after a change of room');
        for (const f of opened.reverse()) await closeForm(f);
      }
    };

    let moved = null;   // the unit of the stay that changed room
    let first = true;
    for (const l of languages) {
      if (l === 'ar') {
        // After a login the language is the program's: the page restarts into a fresh session.
        const reloaded = page.waitForEvent('load');
        await named('UniSpeedButton1').click();
        await reloaded;
        await logIn();
        assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
        lang = 'ar';
      }
      await setTheme(themes[0]);
      await pass(first);
      first = false;
    }
    await setTheme('light');

    assert.deepEqual(errors, []);
    assert.deepEqual(failures, []);
  } finally {
    await close();
  }
});
