// End to end: the server program stops and starts again on the same port under a logged-in page.
// The page says the server is away, then that the server restarted and the session ended, that a save
// under way may have finished, and offers the login again, in English and in Arabic; it is never left
// on the browser's own error page.
// Run by CTest (browser_server_restart) or by hand:
// VW_SERVER=build/.../src/VireltanWeb node tests/browser/server_restart.test.mjs
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { browserTools, loginToDemo, openBrowser, startServer, stopServer, waitForValue, roadTimeout } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.VW_SOURCE_DIR || path.resolve(here, '../..');
const tools = await browserTools();

const texts = {
  en: {
    away: ['Connection Error', 'The server was stopped'],
    restarted:
      'The server was restarted, so this session has ended; work not saved is lost. A save under way when the ' +
      'server stopped may have finished: look before entering it again. Log in again to go on.',
    login: 'Log in again',
  },
  ar: {
    away: ['خطأ في الاتصال', 'توقف الخادم'],
    restarted: 'أُعيد تشغيل الخادم، فانتهت هذه الجلسة وفُقد ما لم يُحفظ. ربما اكتمل حفظ كان جارياً عند توقف ' +
      'الخادم: تحقّق منه قبل إدخاله مرة أخرى. سجّل الدخول من جديد للمتابعة.',
    login: 'تسجيل الدخول من جديد',
  },
};

test('server restart: a logged-in page is told and offered the login again', { timeout: roadTimeout }, async () => {
  const { start, port, proc, page, errors, close } = await openBrowser(tools, root, 'vw-restart-');
  let server = proc;
  try {
    const named = name => page.locator(`[data-name="${name}"]`);
    const cover = page.locator('.vw-stale-box');
    // What the page says: the line's state, or the box over the page.
    const said = () => page.evaluate(() => {
      const box = document.querySelector('.vw-stale-box p');
      const line = document.getElementById('netstate');
      return box ? box.textContent : (line.hidden ? '' : line.textContent);
    });
    let browserErrorPage = false;
    page.on('framenavigated', f => {
      if (f === page.mainFrame() && f.url().startsWith('chrome-error:')) browserErrorPage = true;
    });

    const round = async lang => {
      await loginToDemo(page);
      await stopServer(server);
      // The page notices by itself, a click on the desk's refresh needs no answer to show it.
      await named('btnRefresh').click({ timeout: 2000 }).catch(() => {});
      await waitForValue(said, v => texts[lang].away.some(t => v.startsWith(t)), `${lang}: the server is away`, 30000);

      const again = startServer(tools.serverBin, start, ['--port', String(port)]);
      server = again.proc;
      assert.equal(await again.port, port, 'the same port');
      await waitForValue(said, texts[lang].restarted, `${lang}: the page says the server restarted`, 30000);
      const login = cover.locator('button');
      assert.equal(await login.textContent(), texts[lang].login);
      const reloaded = page.waitForEvent('load');
      await login.click();
      await reloaded;
      await named('btnLogin').waitFor({ state: 'visible' });
      assert.equal(await cover.count(), 0);
      assert.equal(await said(), '');
    };

    await page.goto(`http://127.0.0.1:${port}/`);
    await round('en');
    const arabic = page.waitForEvent('load');
    await named('UniSpeedButton1').click();
    await arabic;
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    await round('ar');
    assert.equal(browserErrorPage, false, 'the window never showed the browser\'s error page');
    // The requests refused while the server was away are the browser's console errors.
    assert.deepEqual(errors.filter(e => !/Failed to load resource|ERR_CONNECTION_REFUSED|WebSocket/.test(e)), []);
  } finally {
    await stopServer(server);
    await close();
  }
});
