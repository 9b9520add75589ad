// The browser side of the web forms: it shows what the server's forms hold and reports what
// the user does. All behaviour lives on the server; see docs/web.md for the protocol.
'use strict';

(() => {
  const GUARD = { 'X-VW-Request': '1' };
  const forms = new Map();      // form id -> form record
  const controls = new Map();   // control id -> control record (all forms)
  const values = new Map();     // control id -> value typed since the last event
  const dialogs = new Map();    // dialog id -> element
  const questions = new Set();  // ids of the open boxes whose answer the server waits for
  const refusedBoxes = new Set(); // boxes showing a typed value the server refused (a money box's)
  const focusBefore = new Map(); // dialog id -> the element focused when it came
  const timers = new Map();     // control id -> interval handle
  const queue = [];             // events waiting for the request in flight
  let inFlight = false;
  let flying = null;            // the event whose answer the page waits for
  let held = null;              // the act whose handler waits on the question it asked
  let typedCount = 0;           // values typed so far
  let page = 0;                 // the session's number for this page; an older page is stale
  // Nobody has logged in on the page: the server may end its session whenever it needs the room, and
  // the page's next request makes it again from what the page shows (remakeOf).
  let anon = false;
  let socket = null;            // tells us when the server has operations nobody asked for
  let opening = null;           // the socket whose upgrade is on its way
  let socketDue = false;        // the socket is to be opened once no request is on its way
  let poked = false;            // it did, while a request was in flight
  let wakeBusy = null;          // resolves the wait of a running handler on the next word
  let zTop = 10;
  // Message boxes stack in a band of their own above every window, so that a form shown after a box
  // (a box raised while the form was being made) never covers it.
  let zBox = 50000;
  const z = e => Number(e.style.zIndex);
  let rtl = false;

  // ---------- talking to the server ----------

  // When the page last asked the server anything: a page whose socket is not open asks now and then,
  // so the server knows its browser is still there.
  let lastAsked = 0;
  const PRESENT_SIGN_MS = 60000;

  async function request(path, body, file) {
    lastAsked = Date.now();
    const init = { method: 'POST', credentials: 'same-origin', headers: { ...GUARD } };
    if (file) {
      // A file goes as the body itself; what it is for travels in the address.
      init.headers['Content-Type'] = 'application/octet-stream';
      init.body = file;
    } else {
      init.headers['Content-Type'] = 'application/json';
      const remake = anon && path !== '/api/start' ? { remake: remakeOf(body) } : {};
      init.body = JSON.stringify({ ...(body || {}), ...(page ? { page } : {}), ...remake });
    }
    for (let attempt = 0; ; attempt++) {
      try {
        const res = await fetch(path, init);
        lineLost = false;
        if (!res.ok) {
          // A refusal is an answer, not a broken line: trying again would only be refused again.
          const err = new Error('HTTP ' + res.status);
          err.refused = res.status >= 400 && res.status < 500;
          err.text = await res.text().catch(() => '');
          throw err;
        }
        netState(null);
        const answer = await res.json();
        if (answer.page) page = answer.page;
        if ('anon' in answer) anon = !!answer.anon;
        // A session made again for this page: the socket follows it.
        if (answer.server && path !== '/api/start') {
          remade(answer);
          restoring = keptPasswords;
        }
        return answer;
      } catch (e) {
        if (e.refused) {
          netState(null);
          throw e;
        }
        if (attempt >= 2) lineLost = true;
        if (lineLost && path !== '/api/poll') {
          netState(connectionError());
          throw e;
        }
        netState(lineLost ? connectionError() : (rtl ? 'إعادة المحاولة...' : 'Retrying...'));
        await new Promise(r => setTimeout(r, 1000 * Math.min(attempt + 1, 5)));
      }
    }
  }

  // What a page nobody has logged in to shows, by form class and control name, so that a new session
  // can show it again: its forms in the order they came, each with what its boxes hold now (typed or
  // not), and the control of the event that is sent.
  const BOX_VALUE = {
    edit: c => c.props.text ?? '',
    memo: c => c.props.text ?? '',
    number: c => c.props.text ?? '',
    check: c => !!c.props.checked,
    radio: c => c.props.index ?? -1,
    combo: c => (c.props.editable ? c.props.text ?? '' : c.props.index ?? -1),
    lookup: c => c.props.value ?? null,
  };
  // What a box shows: what was typed into it last (sent to the server or not), else what the server
  // showed in it. The server never sends a password box's text, so the page alone knows it.
  const shown = k => ('shown' in k ? k.shown : BOX_VALUE[k.kind](k));
  // A password box's text leaves the page only with an act that may submit its form: a click or key
  // of that form (its Ok; its Cancel or close, whose "Save changes?" may save it) or the form's close.
  // Until then it waits in `values`: no poll, no typing sign, no event of another form and no page made
  // again carries it.
  const SUBMITS = new Set(['click', 'key', 'close']);
  const submits = (ev, c) => !!ev && SUBMITS.has(ev.event) && ev.form === c.form.id;
  const heldBack = (id, ev) => {
    const c = controls.get(Number(id));
    return !!c && !!c.props.password && !submits(ev, c);
  };
  // A tick of a timer and the mouse passing over a control come while the clerk may be typing in a box of
  // another window: its text, half typed ("10 " of "10 SAR"), would be judged there, refused or taken (as
  // 10), and the box would show the server's amount over the keys still coming. Such an event carries only
  // its own form's values (a search's tick filters by what is typed in its box); the others wait for the
  // clerk's next act.
  const PASSIVE = new Set(['timer', 'mouseenter', 'mouseleave']);
  const elsewhere = (id, ev) => {
    if (!ev || !PASSIVE.has(ev.event)) return false;
    const c = controls.get(Number(id));
    return !!c && c.form.id !== ev.form;
  };
  // The password boxes of the page being made again, by form class and name, to show once more in the
  // forms the new session sends (keptPasswords).
  const passwordKey = (cls, name) => cls + '\n' + name;
  let keptPasswords = null;
  let restoring = null;  // those of the remade page whose answers are being shown
  function remakeOf(body) {
    const typed = { ...Object.fromEntries(values), ...((body && body.values) || {}) };
    const list = [];
    keptPasswords = new Map();
    for (const f of forms.values()) {
      const boxes = {};
      const walk = c => {
        for (const k of c.children) {
          if (BOX_VALUE[k.kind] && k.name && usable(k)) {
            const v = String(k.id) in typed ? typed[String(k.id)] : shown(k);
            if (k.props.password && v) keptPasswords.set(passwordKey(f.cls, k.name), v);
            if (!heldBack(k.id, body)) boxes[k.name] = v;
          }
          walk(k);
        }
      };
      walk(f);
      list.push({ cls: f.cls, values: boxes });
    }
    const out = { forms: list };
    const f = body && forms.get(body.form);
    const c = body && controls.get(body.control);
    if (f && c) out.target = { cls: f.cls, control: c === f ? '' : c.name };
    return out;
  }
  // A form the new session sent for the page made again shows the passwords its boxes showed before;
  // the new session has not had them, so they wait for the act that submits their form.
  function restorePasswords(f) {
    const walk = c => {
      for (const k of c.children) {
        const v = k.props.password && restoring.get(passwordKey(f.cls, k.name));
        if (v && k.input) {
          k.input.value = v;
          k.shown = v;
          values.set(String(k.id), v);
        }
        walk(k);
      }
    };
    walk(f);
  }
  function remade(answer) {
    if (answer.server) serverRun = answer.server;
    if (socket) socket.close();
    if (opening) opening.close();
  }

  // A request gave up: the page keeps saying so until the server answers again.
  let lineLost = false;
  function connectionError() { return rtl ? 'خطأ في الاتصال' : 'Connection Error'; }

  function netState(text) {
    const el = document.getElementById('netstate');
    el.hidden = !text;
    el.textContent = text || '';
  }

  let busyTimer = 0;
  function setBusy(on) {
    clearTimeout(busyTimer);
    if (on) busyTimer = setTimeout(() => document.body.classList.add('busy'), 300);
    else document.body.classList.remove('busy');
  }

  // Waits for the rest of a handler that is still running: the socket says when there is more; without
  // it, a long poll waits on the server.
  function moreOf(answer) {
    if (!answer.busy || leaving) return null;
    if (!socket || socket.readyState !== WebSocket.OPEN || poked) {
      poked = false;
      return request('/api/poll', {});
    }
    return new Promise(resolve => {
      const timer = setTimeout(() => { wakeBusy = null; resolve(); }, 20000);
      wakeBusy = () => { clearTimeout(timer); wakeBusy = null; resolve(); };
    }).then(() => request('/api/poll', {}));
  }

  async function exchange(path, body, file) {
    inFlight = true;
    poked = false;
    setBusy(true);
    try {
      let answer = await request(path, body, file);
      run(answer.ops);
      // A handler still running (progress) or a long poll that ran out: ask for the rest.
      for (let more = moreOf(answer); more; more = moreOf(answer)) {
        answer = await more;
        run(answer.ops);
      }
      // An act whose handler (or its callback) waits on the question it asked stays pending until the
      // questions are answered.
      if (!questions.size) held = null;
      else if (flying && 'control' in flying && !held) held = flying;
    } catch (e) {
      console.error(e);
      if (e.refused && e.text) showRefusal(e.text);
      // The server is away (stopped, restarting): a poll waits for it, and its answer then says
      // whether this page's session outlived it.
      else if (!e.refused) setTimeout(probe, 2000);
    } finally {
      restoring = null;
      flying = null;
      inFlight = false;
      setBusy(false);
      if (poked && !queue.length) queue.push({ poll: true });
      openSocketWhenSettled();
      pump();
    }
  }

  // Work that waits for the answers to what the page sent before it (a key pressed while the answer
  // that enables its button is on its way); it keeps its place among the events after it.
  function whenAnswered(fn) {
    if (inFlight || queue.length) queue.push({ run: fn });
    else fn();
  }

  let refusals = 0;
  // Refusals of the server itself (a file too large, say) come as plain text in English.
  function showRefusal(text) {
    ops.message({ id: 'refused-' + (++refusals), type: 'error', title: rtl ? 'خطأ' : 'Error', text, buttons: [{ result: 1, caption: rtl ? 'موافق' : 'OK' }], reply: false });
  }

  // The socket's upgrade names the session by the cookie as it stands when the upgrade goes, and the
  // answer to any request may change that: a login gives the session a new id, a page made again gets
  // a new session, and a session that ended says so. So the socket opens only while no request is on
  // its way, and no request goes while its upgrade is (for a few seconds at most, lest a slow upgrade
  // hold the clerk's acts): it always names the session the last answer left. A page that follows a
  // restart or was told its session ended opens none.
  const SOCKET_UPGRADE_WAIT_MS = 5000;
  function openSocketWhenSettled() {
    if (!socketDue || inFlight || opening || socket || leaving || stalePage) return;
    socketDue = false;
    openSocket();
  }
  function socketLater(ms) {
    setTimeout(() => {
      socketDue = true;
      openSocketWhenSettled();
    }, ms);
  }

  function openSocket() {
    if (!('WebSocket' in window)) return;
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/ws');
    let opened = false;
    opening = ws;
    const upgraded = () => {
      if (opening !== ws) return;
      opening = null;
      pump();
    };
    setTimeout(upgraded, SOCKET_UPGRADE_WAIT_MS);
    ws.onopen = () => {
      opened = true;
      socket = ws;
      upgraded();
    };
    ws.onmessage = () => {
      if (wakeBusy) wakeBusy();
      else if (inFlight) poked = true;
      else { queue.push({ poll: true }); pump(); }
    };
    ws.onclose = () => {
      if (socket === ws) socket = null;
      upgraded();
      if (wakeBusy) wakeBusy();
      // The server may have stopped while the page stood idle: a poll finds out.
      else if (opened && !inFlight) probe();
      // Opened again after a while; a socket that never opened is not pressed.
      socketLater(opened ? 2000 : 30000);
    };
  }

  // The values typed since the last event that go with `ev`; a password box's wait for its form's
  // submitting act (heldBack), and a box of another form's for an event that is no act of the clerk's
  // (elsewhere).
  function takeValues(ev) {
    const v = {};
    for (const [id, value] of values) {
      if (heldBack(id, ev) || elsewhere(id, ev)) continue;
      v[id] = value;
      values.delete(id);
    }
    return v;
  }
  // What a typing sign may tell: the values typed since the last event, no password among them.
  function typedSoFar() {
    const v = {};
    for (const [id, value] of values) if (!heldBack(id, null)) v[id] = value;
    return v;
  }

  let stalePage = false;
  let leaving = false;  // the page follows a restart: it loads the start page again
  function pump() {
    if (inFlight || opening || !queue.length || stalePage) return;
    // A question is modal: while one is open only its answers and the polls go, and what the clerk did
    // before it showed (a click on its way, a key) waits until it is answered, as the server would not
    // run it meanwhile.
    const next = questions.size ? queue.findIndex(ev => ev.poll || ev.event === 'dialog') : 0;
    if (next < 0) return;
    const ev = queue.splice(next, 1)[0];
    if (ev.run) {
      // What it sends goes before the events queued after it.
      const later = queue.splice(0);
      ev.run();
      queue.push(...later);
      pump();
      return;
    }
    if (ev.poll) {
      exchange('/api/poll', ev.typing ? { typing: true, values: ev.typing } : {});
      return;
    }
    if (ev.upload) {
      exchange('/api/upload?form=' + ev.upload.form + '&control=' + ev.upload.control + '&name=' + encodeURIComponent(ev.upload.file.name), null, ev.upload.file);
      return;
    }
    if (!ev.values) ev.values = takeValues(ev);
    carryRefused(ev);
    flying = ev;
    exchange('/api/event', ev);
  }

  // The user's acts on a form: what a box the server refused travels with, and what goes unsent once
  // the refusal is shown.
  const ACTS = new Set(['click', 'dblclick', 'key', 'change', 'close', 'cell']);
  // A box whose typed value the server refused (an amount finer than a halala) keeps it for the clerk to
  // correct, and sends it again with every act on its form, which the server refuses the same way: no
  // Save of the form goes on past a value it could not take. The form's way out (its close box, Escape,
  // its Cancel or Close button) goes without it: the form closes whatever the box holds, asking "Save
  // changes?" where it asks, and the server refuses that Yes the same way. So does a button that discards
  // the form's edit (a Cancel that reverts the row): the server drops the refused amount with the edit
  // and the box shows its value again.
  function carryRefused(ev) {
    if (!ACTS.has(ev.event) || leaves(ev)) return;
    for (const c of refusedBoxes) {
      const id = String(c.id);
      if (c.form.id === ev.form && !(id in ev.values)) ev.values[id] = c.input.value;
    }
  }
  function leaves(ev) {
    if (ev.event === 'close') return true;
    const c = ev.event === 'click' && controls.get(ev.control);
    return !!c && (!!c.props.cancel || !!c.props.discards);
  }
  // What the user did on the form before the refusal was shown would only be refused again.
  function dropActsOf(formId) {
    for (let i = queue.length - 1; i >= 0; i--) {
      if (queue[i].form === formId && ACTS.has(queue[i].event) && !queue[i].values) queue.splice(i, 1);
    }
  }

  // A poll asks the session for nothing but its state: an idle one answers at once, a gone one says
  // why, and while the server is away the poll keeps trying.
  function probe() {
    if (!queue.some(ev => ev.poll)) queue.push({ poll: true });
    pump();
  }

  function send(ev) {
    // Only the latest of a run of hover events matters.
    if (ev.event === 'mouseenter' || ev.event === 'mouseleave') {
      for (let i = queue.length - 1; i >= 0; i--) {
        if (queue[i].event === 'mouseenter' || queue[i].event === 'mouseleave') queue.splice(i, 1);
      }
    }
    queue.push(ev);
    pump();
  }

  // The same act again (a double click, a key held or pressed twice) while the last one made is still
  // pending, queued, on its way or waiting on the question its handler asked, with nothing typed since,
  // does nothing: a Save runs once and asks its question once. Any other act, or the same one after
  // a value was typed or the first was answered, goes as made.
  const REPEATS = new Set(['click', 'dblclick', 'key']);
  let lastAct = null;  // { ev, key, typed }
  function fire(c, event, args) {
    const ev = { form: c.form.id, control: c.id, event, args: args || {} };
    if (REPEATS.has(event)) {
      const key = JSON.stringify([ev.form, ev.control, event, ev.args]);
      const last = lastAct && lastAct.ev;
      if (lastAct && lastAct.key === key && lastAct.typed === typedCount &&
          (last === flying || last === held || queue.includes(last))) return;
      lastAct = { ev, key, typed: typedCount };
    }
    send(ev);
  }

  function listens(c, event) {
    return Array.isArray(c.props.on) && c.props.on.includes(event);
  }

  const VALUE_PROPS = ['text', 'checked', 'index', 'value', 'date', 'time'];

  function setValue(c, v) {
    // The first change of a data-aware control whose data set browses puts the data set into edit at
    // once, so Save and Cancel follow the typing; the value itself travels with the next event, as
    // every typed value does, so a half-typed one is never judged.
    if (c.props.startsEdit) {
      c.props.startsEdit = false;
      send({ form: c.form.id, control: c.id, event: 'edit', args: {}, values: {} });
    }
    values.set(String(c.id), v);
    c.shown = v;
    typedCount++;
    typingSign();
  }

  // The values typed since the last event travel with the next one, but the server learns soon that
  // boxes changed: a second after the first change, then every 20 s at most while typing goes on. To
  // the server that is use of the page and, in a form that tracks its changes, work not to be ended;
  // a poll alone is neither.
  const TYPING_SIGN_MS = 20000;
  let lastSign = 0;
  let signTimer = 0;
  function typingSign() {
    if (signTimer) return;
    signTimer = setTimeout(() => {
      signTimer = 0;
      // Typing on a page nobody has logged in to keeps nothing: its boxes go with its next request.
      const typed = typedSoFar();
      if (!Object.keys(typed).length || stalePage || anon) return;
      // An event on its way may take the values; the sign waits for its answer.
      if (inFlight || queue.length) { typingSign(); return; }
      lastSign = Date.now();
      queue.push({ poll: true, typing: typed });
      pump();
    }, Math.max(1000, lastSign + TYPING_SIGN_MS - Date.now()));
  }

  // Without an open socket the page says it is there now and then.
  setInterval(() => {
    if (!page || stalePage || leaving || inFlight || queue.length) return;
    if (socket && socket.readyState === WebSocket.OPEN) return;
    if (Date.now() - lastAsked >= PRESENT_SIGN_MS) probe();
  }, 15000);

  // ---------- operations from the server ----------

  const ops = {
    reset(op) {
      for (const f of [...forms.values()]) dropForm(f);
      for (const id of [...dialogs.keys()]) dismiss(id);
      setLang(op.rtl);
      setTheme(op.theme);
    },
    form(op) {
      const old = forms.get(op.form.id);
      if (old) dropForm(old);
      buildForm(op);
    },
    update(op) {
      for (const u of op.controls) {
        const c = controls.get(u.id);
        if (!c) continue;
        Object.assign(c.props, u.props);
        for (const k of Object.keys(u.props)) if (u.props[k] === null) delete c.props[k];
        // A value the server shows again replaces what was typed and not yet sent.
        if (VALUE_PROPS.some(k => k in u.props)) {
          values.delete(String(u.id));
          delete c.shown;
        }
        apply(c, u.props);
        if (u.props.refused === true) dropActsOf(c.form.id);
      }
    },
    add(op) {
      const parent = controls.get(op.parent);
      if (!parent) return;
      const c = build(op.control, parent.form, parent);
      parent.children.splice(op.index, 0, c);
      const box = contentOf(parent);
      const next = parent.children[op.index + 1];
      box.insertBefore(c.el, next && next.el.parentNode === box ? next.el : null);
      // An added container brings its children along: each takes its own properties too.
      applyTree(c);
    },
    remove(op) {
      for (const id of op.ids) {
        const c = controls.get(id);
        if (!c) continue;
        if (c.parent) c.parent.children = c.parent.children.filter(k => k !== c);
        c.el.remove();
        forget(c);
      }
    },
    close(op) {
      const f = forms.get(op.form);
      if (f) dropForm(f);
    },
    raise(op) {
      const f = forms.get(op.form);
      if (f && !f.props.page && !onTop(f)) f.el.style.zIndex = ++zTop;
    },
    message: showMessage,
    // A value typed into the form was not taken, and its box says why.
    refused(op) { dropActsOf(op.form); },
    dismiss(op) { dismiss(op.id); },
    popup(op) {
      const m = controls.get(op.menu);
      if (m) showMenu(m, op.x, op.y);
    },
    cookie(op) {
      const age = Math.round((op.hours || 0) * 3600);
      // Under HTTPS a cookie must never travel over a plain connection to the same host.
      const secure = location.protocol === 'https:' ? '; Secure' : '';
      document.cookie = `${op.name}=${encodeURIComponent(op.value)}; path=/; max-age=${age}; SameSite=Strict${secure}`;
    },
    download(op) {
      const a = document.createElement('a');
      a.href = op.url;
      a.download = '';
      document.body.appendChild(a);
      a.click();
      a.remove();
    },
    open(op) { window.open(op.url, '_blank', 'noopener'); },
    lang(op) {
      setLang(op.rtl);
      for (const c of controls.values()) if (c.kind === 'date') kinds.date.apply(c, { date: c.props.date }, true);
    },
    theme(op) { setTheme(op.name); },
    // A restart the program asked for is followed at once; one that says the session ended (the
    // server stopped, or does not know the page's session) tells the user first.
    restart(op) {
      if (leaving) return;
      if (op.ended) {
        sessionEnded(op);
        return;
      }
      // What the page might still ask would reach a session that is gone already.
      leaving = stalePage = true;
      queue.length = 0;
      reloadWhenServerAnswers();
    },
    // Another page of the same session started after this one: this page's forms are no longer
    // the session's, so it only offers to reload.
    stale(op) {
      cover(op.text, rtl ? 'إعادة التحميل' : 'Reload');
    },
  };

  // The page stops talking to its session and shows only the text and a button that loads the start
  // page again.
  function cover(text, caption) {
    if (stalePage) document.querySelector('.vw-stale')?.remove();
    const shade = el('div', 'vw-stale');
    const box = el('div', 'vw-stale-box');
    const p = el('p');
    p.textContent = text;
    const btn = el('button');
    btn.type = 'button';
    btn.textContent = caption;
    btn.addEventListener('click', reloadWhenServerAnswers);
    box.append(p, btn);
    shade.append(box);
    document.body.append(shade);
    queue.length = 0;
    stalePage = true;
    return { p, btn };
  }

  const ENDED = {
    // A save that was running when the server stopped finished or was undone whole: the clerk looks
    // before typing it again, lest it be saved twice.
    stopped: ['The server was stopped, so this session has ended; work not saved is lost. A save under way when the server stopped may have finished: look before entering it again. The login is offered again once the server answers.',
      'توقف الخادم، فانتهت هذه الجلسة وفُقد ما لم يُحفظ. ربما اكتمل حفظ كان جارياً عند توقف الخادم: تحقّق منه قبل إدخاله مرة أخرى. يُعرض تسجيل الدخول من جديد عندما يستجيب الخادم.'],
    restarted: ['The server was restarted, so this session has ended; work not saved is lost. A save under way when the server stopped may have finished: look before entering it again. Log in again to go on.',
      'أُعيد تشغيل الخادم، فانتهت هذه الجلسة وفُقد ما لم يُحفظ. ربما اكتمل حفظ كان جارياً عند توقف الخادم: تحقّق منه قبل إدخاله مرة أخرى. سجّل الدخول من جديد للمتابعة.'],
    ended: ['This session has ended: it stood idle too long. Work not saved is lost. Log in again to go on.',
      'انتهت هذه الجلسة لبقائها دون نشاط مدة طويلة، وفُقد ما لم يُحفظ. سجّل الدخول من جديد للمتابعة.'],
    failed: ['This session ended because of an error. Work not saved is lost. Log in again to go on.',
      'انتهت هذه الجلسة بسبب خطأ، وفُقد ما لم يُحفظ. سجّل الدخول من جديد للمتابعة.'],
    replaced: ['This session has ended: its user logged in on another page while this one stood unused or out of reach, and a user may hold only so many sessions. Work not saved here is lost. Log in again to go on.',
      'انتهت هذه الجلسة: سجّل مستخدمها الدخول في صفحة أخرى بينما كانت هذه غير مستخدمة أو منقطعة، ولا يُسمح للمستخدم إلا بعدد محدود من الجلسات. فُقد ما لم يُحفظ هنا. سجّل الدخول من جديد للمتابعة.'],
  };
  let serverRun = '';  // the mark of the server's run that started this page's session
  function endedText(why) { return ENDED[why][rtl ? 1 : 0]; }

  async function sessionEnded(op) {
    let why = 'ended';
    if (op.ended === 'stopped' || op.ended === 'replaced' || op.ended === 'failed') why = op.ended;
    else if (op.server && serverRun && op.server !== serverRun) why = 'restarted';
    const shown = cover(endedText(why), rtl ? 'تسجيل الدخول من جديد' : 'Log in again');
    if (why !== 'stopped') return;
    shown.btn.hidden = true;
    await serverAnswers();
    shown.p.textContent = endedText('restarted');
    shown.btn.hidden = false;
  }

  // Resolves once the server answers at all; meanwhile the page says the line is down. A page loaded
  // while the server is away would be the browser's own error page.
  async function serverAnswers() {
    for (;;) {
      try {
        const res = await fetch('/', { method: 'HEAD', cache: 'no-store', credentials: 'same-origin' });
        if (res.ok) break;
      } catch (e) { /* not yet */ }
      netState(connectionError());
      await new Promise(r => setTimeout(r, 2000));
    }
    lineLost = false;
    netState(null);
  }
  async function reloadWhenServerAnswers() {
    await serverAnswers();
    location.reload();
  }

  function run(list) {
    for (const op of list || []) {
      const fn = ops[op.op];
      if (fn) {
        try { fn(op); } catch (e) { console.error('operation failed', op, e); }
      }
    }
    for (const panel of document.querySelectorAll('.vw-hover-panel')) keepInView(panel);
  }

  // A hover panel is placed by the server from its tile's place on the desk, which knows neither how
  // far the desk is scrolled nor how tall the panel came out: next to the lower rows of tiles it
  // would leave what the desk shows. It is moved back inside, and inside the window.
  function keepInView(e) {
    e.style.translate = '';
    if (!e.getClientRects().length) return;
    let clip = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
      const r = a.getBoundingClientRect();
      clip = { left: Math.max(clip.left, r.left + a.clientLeft), top: Math.max(clip.top, r.top + a.clientTop),
        right: Math.min(clip.right, r.left + a.clientLeft + a.clientWidth),
        bottom: Math.min(clip.bottom, r.top + a.clientTop + a.clientHeight) };
    }
    const r = e.getBoundingClientRect();
    const shift = (lo, hi, min, max) => (hi > max ? Math.max(max - hi, min - lo) : lo < min ? min - lo : 0);
    const dx = shift(r.left, r.right, clip.left, clip.right);
    const dy = shift(r.top, r.bottom, clip.top, clip.bottom);
    if (dx || dy) e.style.translate = `${Math.round(dx)}px ${Math.round(dy)}px`;
  }

  function setLang(isRtl) {
    rtl = !!isRtl;
    document.documentElement.dir = rtl ? 'rtl' : 'ltr';
    document.documentElement.lang = rtl ? 'ar' : 'en';
  }

  function setTheme(name) {
    for (const cls of [...document.body.classList]) if (cls.startsWith('theme-')) document.body.classList.remove(cls);
    document.body.classList.add('theme-' + (name || 'light'));
  }

  // ---------- forms ----------

  function buildForm(op) {
    const snap = op.form;
    const f = { id: snap.id, kind: 'form', name: snap.name, cls: op.cls, modal: op.modal, props: snap.props || {}, children: [], form: null };
    f.form = f;
    forms.set(f.id, f);
    controls.set(f.id, f);
    const page = !!f.props.page;
    const win = el('div', page ? 'vw-page' : 'vw-window');
    win.dataset.form = op.cls;
    win.dataset.id = f.id;
    f.el = win;
    if (!page) {
      const bar = el('div', 'vw-title');
      const title = el('span', 'vw-title-text');
      const x = el('button', 'vw-close');
      x.type = 'button';
      x.textContent = '×';
      x.setAttribute('aria-label', 'Close');
      x.addEventListener('click', () => fire(f, 'close'));
      bar.append(title, x);
      win.append(bar);
      f.titleEl = title;
      dragWindow(win, bar);
    }
    const body = el('div', 'vw-body');
    win.append(body);
    f.body = body;
    for (const k of snap.children || []) {
      const c = build(k, f, f);
      f.children.push(c);
      body.append(c.el);
    }
    if (page) {
      document.getElementById('desk').append(win);
    } else {
      if (f.modal) {
        f.overlay = el('div', 'vw-overlay');
        f.overlay.style.zIndex = ++zTop;
        document.getElementById('layer').append(f.overlay);
      }
      win.style.zIndex = ++zTop;
      document.getElementById('layer').append(win);
    }
    win.addEventListener('keydown', e => formKey(f, e));
    applyTree(f);
    if (restoring) restorePasswords(f);
    if (!page) center(f);
    const first = win.querySelector('input:not([disabled]):not([type=checkbox]), textarea:not([disabled]), select:not([disabled])');
    // A modal form without a box to type in still takes the focus, away from what opened it.
    if (first) setTimeout(() => first.focus(), 0);
    else if (f.modal) setTimeout(() => { if (win.isConnected) focusInside(win); }, 0);
  }

  function applyTree(c) {
    apply(c, c.props, true);
    for (const k of c.children) applyTree(k);
  }

  function center(f) {
    const w = f.props.w || 480;
    f.el.style.width = w + 'px';
    if (f.props.h) f.el.style.height = f.props.h + 'px';
    const r = f.el.getBoundingClientRect();
    f.el.style.left = Math.max(8, (innerWidth - r.width) / 2) + 'px';
    f.el.style.top = Math.max(8, (innerHeight - r.height) / 3) + 'px';
  }

  function dragWindow(win, bar) {
    bar.addEventListener('pointerdown', e => {
      if (e.target.closest('button')) return;
      const sx = e.clientX, sy = e.clientY, r = win.getBoundingClientRect();
      const move = m => {
        win.style.left = Math.max(0, r.left + m.clientX - sx) + 'px';
        win.style.top = Math.max(0, r.top + m.clientY - sy) + 'px';
      };
      const up = () => { removeEventListener('pointermove', move); removeEventListener('pointerup', up); };
      addEventListener('pointermove', move);
      addEventListener('pointerup', up);
    });
  }

  function dropForm(f) {
    f.el.remove();
    if (f.overlay) f.overlay.remove();
    forget(f);
    forms.delete(f.id);
  }

  function forget(c) {
    for (const k of c.children) forget(k);
    controls.delete(c.id);
    refusedBoxes.delete(c);
    values.delete(String(c.id));
    if (timers.has(c.id)) { clearInterval(timers.get(c.id)); timers.delete(c.id); }
  }

  // The topmost form that takes keys: Enter clicks its default button, Escape its cancel button.
  function formKey(f, e) {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    const t = e.target;
    if (e.key === 'Enter' && (t.tagName === 'TEXTAREA' || t.tagName === 'BUTTON')) return;
    if (e.defaultPrevented) return;
    const key = e.key === 'Enter' ? 'default' : 'cancel';
    const btn = findControl(f, c => c.kind === 'button' && c.props[key] && usable(c));
    if (btn) {
      e.preventDefault();
      e.stopPropagation();
      // The server asks about unsaved changes before Escape presses a cancel button.
      fire(btn, 'click', { key: e.key });
    } else if (e.key === 'Escape' && f.modal) {
      e.preventDefault();
      fire(f, 'close');
    }
  }

  function findControl(c, pred) {
    for (const k of c.children) {
      if (pred(k)) return k;
      const hit = findControl(k, pred);
      if (hit) return hit;
    }
    return null;
  }

  function usable(c) {
    for (let p = c; p; p = p.parent) {
      if (p.props.visible === false || p.props.enabled === false) return false;
    }
    return true;
  }

  // ---------- controls ----------

  function el(tag, cls) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    return e;
  }

  // Text that comes from data keeps its own direction inside the page's: "@demo_hotel" or
  // "Room 101." in an Arabic page, Arabic in an English one. The element around it keeps its
  // alignment, as the isolate is inline.
  function isolated(text) {
    const b = el('bdi');
    b.textContent = text;
    return b;
  }

  function showIsolated(e, text) {
    text = text == null ? '' : String(text);
    if (text) e.replaceChildren(isolated(text));
    else e.replaceChildren();
  }

  const CONTAINERS = new Set(['panel', 'group', 'scroll', 'tab', 'frame', 'form']);

  function build(snap, form, parent) {
    const c = {
      id: snap.id, kind: snap.kind, name: snap.name, props: snap.props || {},
      children: [], form, parent,
    };
    controls.set(c.id, c);
    const make = kinds[c.kind] || kinds.panel;
    make.build(c);
    c.el.dataset.name = c.name || '';
    c.el.dataset.id = c.id;
    c.el.classList.add('vw-' + c.kind);
    for (const k of snap.children || []) {
      const child = build(k, form, c);
      c.children.push(child);
      if (make.holds !== false) contentOf(c).append(child.el);
    }
    hookCommon(c);
    return c;
  }

  function contentOf(c) {
    return c.body || c.content || c.el;
  }

  function hookCommon(c) {
    const e = c.el;
    e.addEventListener('mouseenter', () => { if (listens(c, 'mouseenter')) fire(c, 'mouseenter'); });
    e.addEventListener('mouseleave', () => { if (listens(c, 'mouseleave')) fire(c, 'mouseleave'); });
    e.addEventListener('dblclick', ev => {
      if (c.kind === 'grid' || c.kind === 'tree') return;
      if (listens(c, 'dblclick') && usable(c)) { ev.stopPropagation(); fire(c, 'dblclick'); }
    });
    e.addEventListener('mousedown', ev => {
      if (ev.button !== 0 || !listens(c, 'mousedown') || !usable(c)) return;
      ev.stopPropagation();
      const r = e.getBoundingClientRect();
      fire(c, 'mousedown', { x: Math.round(ev.clientX - r.left), y: Math.round(ev.clientY - r.top), button: 0 });
    });
    e.addEventListener('contextmenu', ev => {
      if (!c.props.menu || !usable(c)) return;
      ev.preventDefault();
      ev.stopPropagation();
      fire(c, 'contextmenu', { x: Math.round(ev.clientX), y: Math.round(ev.clientY) });
    });
    if (!['button', 'speed', 'grid', 'tree', 'item', 'menubar', 'pages'].includes(c.kind)) {
      e.addEventListener('click', ev => {
        if (!listens(c, 'click') || !usable(c)) return;
        if (ev.target.closest('input,select,textarea') && c.kind !== 'check') return;
        ev.stopPropagation();
        fire(c, 'click');
      });
    }
    e.addEventListener('focusin', () => { if (listens(c, 'enter')) fire(c, 'enter'); });
    e.addEventListener('focusout', ev => {
      if (!e.contains(ev.relatedTarget) && listens(c, 'exit')) fire(c, 'exit');
    });
    e.addEventListener('keydown', ev => {
      if ((ev.key === 'Enter' || ev.key === 'Escape') && listens(c, 'key')) {
        ev.preventDefault();
        ev.stopPropagation();
        fire(c, 'key', { key: ev.key });
      }
    });
  }

  // Common properties; `all` is set when the control is new.
  function apply(c, p, all) {
    const e = c.el;
    const s = e.style;
    const inAbs = c.parent && layoutOf(c.parent) === 'absolute';
    if (c.kind !== 'form') {
      if ('x' in p || 'y' in p || all) {
        if (inAbs && (c.props.x !== undefined || c.props.y !== undefined)) {
          s.position = 'absolute';
          s.insetInlineStart = (c.props.x || 0) + 'px';
          s.top = (c.props.y || 0) + 'px';
        }
      }
      if ('w' in p || all) s.width = c.props.w ? c.props.w + 'px' : '';
      if ('h' in p || all) s.height = c.props.h ? c.props.h + 'px' : '';
      if ('flex' in p || all) s.flex = c.props.flex ? `${c.props.flex} 1 0` : '';
    }
    if ('visible' in p || all) e.classList.toggle('vw-hidden', c.props.visible === false);
    if ('enabled' in p || all) {
      const off = c.props.enabled === false;
      e.classList.toggle('vw-disabled', off);
      // A box's own inputs, a date's text box in its row among them.
      // (A list box has no read-only state of its own: a read-only one stays disabled.)
      for (const i of e.querySelectorAll(':scope > input, :scope > select, :scope > textarea, :scope > button, :scope > .vw-date > input')) {
        i.disabled = off || (i.tagName === 'SELECT' && !!c.props.readOnly);
      }
      if (e.tagName === 'BUTTON') e.disabled = off;
      // A disabled container holds back what it holds, as the server does (usable): nothing inside takes
      // a click or a key, so no box ticks for the server to undo.
      if (c.kind !== 'form' && (CONTAINERS.has(c.kind) || c.kind === 'pages')) e.inert = off;
    }
    if ('hint' in p || all) { if (c.props.hint) e.title = c.props.hint; else e.removeAttribute('title'); }
    if ('color' in p || all) s.backgroundColor = c.props.color || '';
    if ('fontColor' in p || all) s.color = c.props.fontColor || '';
    if ('fontSize' in p || all) s.fontSize = c.props.fontSize ? c.props.fontSize + 'px' : '';
    if ('bold' in p || all) s.fontWeight = c.props.bold ? '600' : '';
    if ('align' in p || 'layout' in p || all) {
      s.textAlign = alignOf(c.props.align);
      // In a row or wrap the alignment places the children themselves.
      const l = c.props.layout;
      if (l === 'row' || l === 'wrap') {
        contentOf(c).style.justifyContent = { left: 'flex-start', right: 'flex-end', center: 'center' }[c.props.align] || '';
      }
    }
    if ('cls' in p || all) {
      if (c.extraCls) e.classList.remove(...c.extraCls.split(/\s+/).filter(Boolean));
      c.extraCls = c.props.cls || '';
      if (c.extraCls) e.classList.add(...c.extraCls.split(/\s+/).filter(Boolean));
    }
    if ('blink' in p || all) {
      e.classList.toggle('vw-blink', !!c.props.blink);
      s.setProperty('--blink', c.props.blink || 'transparent');
    }
    if ('drag' in p || all) makeDraggable(c);
    if ('layout' in p || 'gap' in p || 'pad' in p || all) applyLayout(c);
    const k = kinds[c.kind];
    if (k && k.apply) k.apply(c, p, all);
  }

  // Black or white, whichever reads on a background colour ("#rrggbb").
  function inkOn(css) {
    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(css || '');
    if (!m) return 'inherit';
    const [r, g, b] = m.slice(1).map(h => parseInt(h, 16));
    return 0.299 * r + 0.587 * g + 0.114 * b > 140 ? '#000' : '#fff';
  }

  function alignOf(a) {
    if (a === 'left') return 'start';
    if (a === 'right') return 'end';
    return a || '';
  }

  function layoutOf(c) {
    return c.props.layout || 'absolute';
  }

  function applyLayout(c) {
    if (!CONTAINERS.has(c.kind) && c.kind !== 'pages') return;
    const box = contentOf(c);
    const l = layoutOf(c);
    box.classList.remove('vw-abs', 'vw-column', 'vw-row', 'vw-wrap');
    box.classList.add(l === 'absolute' ? 'vw-abs' : 'vw-' + l);
    box.style.gap = c.props.gap !== undefined ? c.props.gap + 'px' : '';
    // A padding of 0 leaves the style sheet's own (a header bar's, a window's).
    box.style.padding = c.props.pad ? c.props.pad + 'px' : '';
  }

  function makeDraggable(c) {
    if (c.dragHooked || !c.props.drag) return;
    c.dragHooked = true;
    c.el.addEventListener('pointerdown', e => {
      const grid = c.props.drag;
      if (!grid || e.button !== 0 || !usable(c)) return;
      const sx = e.clientX, sy = e.clientY;
      const x0 = c.props.x || 0, y0 = c.props.y || 0;
      let moved = false;
      const dir = rtl ? -1 : 1;
      const move = m => {
        const dx = (m.clientX - sx) * dir, dy = m.clientY - sy;
        if (!moved && Math.abs(dx) + Math.abs(dy) < 4) return;
        moved = true;
        c.props.x = Math.max(0, Math.round((x0 + dx) / grid) * grid);
        c.props.y = Math.max(0, Math.round((y0 + dy) / grid) * grid);
        c.el.style.insetInlineStart = c.props.x + 'px';
        c.el.style.top = c.props.y + 'px';
      };
      const up = () => {
        removeEventListener('pointermove', move);
        removeEventListener('pointerup', up);
        if (moved) {
          c.suppressClick = true;
          fire(c, 'moved', { x: c.props.x, y: c.props.y });
        }
      };
      addEventListener('pointermove', move);
      addEventListener('pointerup', up);
    });
    c.el.addEventListener('click', e => {
      if (c.suppressClick) { c.suppressClick = false; e.stopImmediatePropagation(); }
    }, true);
  }

  // A labelled input: the control's element wraps an optional label and the input.
  function field(c, input) {
    c.el = el('div', 'vw-field');
    c.labelEl = el('label', 'vw-caption');
    const id = 'vw' + c.id;
    input.id = id;
    c.labelEl.htmlFor = id;
    c.input = input;
    // A typed value reads in its own direction; the box keeps the page's alignment (app.css).
    if ((input.tagName === 'TEXTAREA' || input.type === 'text') && !input.hasAttribute('dir')) input.dir = 'auto';
    c.el.append(c.labelEl, input);
  }

  function applyLabel(c, p, all) {
    if ('label' in p || all) {
      c.labelEl.textContent = c.props.label || '';
      c.labelEl.hidden = !c.props.label;
    }
    if ('readOnly' in p || all) {
      // A list box takes no readOnly: it is disabled instead, so that it shows its value and offers no other.
      if ('readOnly' in c.input) c.input.readOnly = !!c.props.readOnly;
      else if (c.input.tagName === 'SELECT') c.input.disabled = !!c.props.readOnly || c.props.enabled === false;
      c.el.classList.toggle('vw-readonly', !!c.props.readOnly);
    }
  }

  const FILTERS = {
    digits: /^[0-9]*$/,
    number: /^[-+]?[0-9]*\.?[0-9]*$/,
    date: /^[0-9/-]*$/,
    // A 12-hour clock's mark follows the minutes: "a"/"p" (or am/pm) in English, "ص"/"م" in Arabic.
    time: /^[0-9:]*( ?([aApP][mM]?|[\u0635\u0645])?)?$/,
  };

  // Digits typed on an Arabic keyboard (٠–٩, and the Persian forms ۰–۹) are the digits 0–9, and the
  // Arabic decimal separator is the point, in every box that takes numbers, dates or times. Each
  // character becomes one character, so the caret stays where it was.
  const EASTERN_DIGITS = /[\u0660-\u0669\u06F0-\u06F9\u066B]/g;
  function westernDigits(text) {
    return text.replace(EASTERN_DIGITS, ch => {
      const code = ch.charCodeAt(0);
      if (code === 0x066B) return '.';
      return String(code - (code >= 0x06F0 ? 0x06F0 : 0x0660));
    });
  }
  function takeWesternDigits(input) {
    if (!EASTERN_DIGITS.test(input.value)) return;
    EASTERN_DIGITS.lastIndex = 0;
    const [from, to] = [input.selectionStart, input.selectionEnd];
    input.value = westernDigits(input.value);
    if (from !== null) input.setSelectionRange(from, to);
  }

  // A box that names its characters (a phone number's) takes digits when it names the digits.
  function takesDigits(c) {
    return !!c.props.chars && /[0-9]/.test(c.props.chars);
  }

  // Whether a box of numbers (or of named characters) would take its text. A key it does not take is
  // never dropped or undone: "10,00" left as 1000 is a hundred times the amount meant. The text stays as
  // typed, marked beside the box at once, and goes to the server as it is, whose refusal names the box
  // and what it takes, and runs no act that came with it.
  const filterOf = c => FILTERS[c.props.filter || (c.kind === 'number' ? 'number' : '')];
  function keysTaken(c, text) {
    const f = filterOf(c);
    return (!f || f.test(text)) && !(c.props.chars && [...text].some(ch => !c.props.chars.includes(ch)));
  }
  function markKeys(c) {
    const odd = !keysTaken(c, c.input.value);
    c.el.classList.toggle('vw-odd-keys', odd);
    if (odd) c.input.setAttribute('aria-invalid', 'true'); else c.input.removeAttribute('aria-invalid');
  }

  function textInput(c, type) {
    const input = el('input');
    input.type = type || 'text';
    input.autocomplete = 'off';
    field(c, input);
    input.addEventListener('input', () => {
      if (filterOf(c) || takesDigits(c)) takeWesternDigits(input);
      markKeys(c);
      setValue(c, input.value);
    });
    // A money box reports its amount as it is left, for the server to take or refuse there. The amount
    // the server has just refused is not reported again as the box gives the focus to the box saying so
    // (a Save pressed with Enter sent it before the box was left): one act, one refusal.
    input.addEventListener('change', () => {
      if (refusedBoxes.has(c) && input.value === c.refusedText) return;
      if (listens(c, 'change') || c.props.money) fire(c, 'change');
    });
  }

  // The browser's own date or time picker: its value goes to the server when it changes.
  function pickerInput(c, type) {
    const i = el('input');
    i.type = type;
    field(c, i);
    i.addEventListener('change', () => {
      setValue(c, i.value);
      if (listens(c, 'change')) fire(c, 'change');
    });
  }

  function makeButton(c) {
    c.el = el('button');
    c.el.type = 'button';
    c.iconEl = el('span', 'vw-icon');
    c.textEl = el('span');
    c.el.append(c.iconEl, c.textEl);
  }

  function pad2(n) { return String(n).padStart(2, '0'); }

  // "5-3-2026", "05/03/2026" or "2026-3-5" -> "2026-03-05" (the four-digit year tells the order);
  // anything else is passed on as typed, for the server to refuse and show back.
  function isoOfDayFirst(text) {
    const m = /^\s*(\d{1,2})[-/](\d{1,2})[-/](\d{4})\s*$/.exec(text);
    if (m) return `${m[3]}-${pad2(m[2])}-${pad2(m[1])}`;
    const y = /^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})\s*$/.exec(text);
    return y ? `${y[1]}-${pad2(y[2])}-${pad2(y[3])}` : text.trim();
  }
  // A date as the session writes it everywhere else: year first in Arabic, day first in English.
  function dayFirstOfIso(iso) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
    if (!m) return '';
    return rtl ? `${m[1]}-${m[2]}-${m[3]}` : `${m[3]}-${m[2]}-${m[1]}`;
  }

  function optionsOf(select, items, selected) {
    select.replaceChildren();
    items.forEach((t, i) => {
      const o = el('option');
      o.value = String(i);
      o.dir = 'auto';
      o.textContent = t;
      select.append(o);
    });
    select.selectedIndex = selected;
  }

  const kinds = {
    label: {
      build(c) { c.el = el('div'); },
      apply(c, p, all) {
        if ('caption' in p || all) showIsolated(c.el, c.props.caption || '');
        if ('wrap' in p || all) c.el.classList.toggle('vw-wrap-text', !!c.props.wrap);
      },
    },
    edit: {
      build(c) { textInput(c, 'text'); },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('text' in p || all) c.input.value = c.props.text || '';
        if ('text' in p || 'filter' in p || 'chars' in p || all) markKeys(c);
        if ('password' in p || all) c.input.type = c.props.password ? 'password' : 'text';
        if ('maxLength' in p || all) { if (c.props.maxLength) c.input.maxLength = c.props.maxLength; }
        if ('placeholder' in p || all) c.input.placeholder = c.props.placeholder || '';
        if ('filter' in p || all) c.input.inputMode = { digits: 'numeric', number: 'decimal' }[c.props.filter] || 'text';
      },
    },
    memo: {
      build(c) {
        const t = el('textarea');
        field(c, t);
        t.addEventListener('input', () => setValue(c, t.value));
        t.addEventListener('change', () => { if (listens(c, 'change')) fire(c, 'change'); });
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('text' in p || all) c.input.value = c.props.text || '';
      },
    },
    number: {
      build(c) {
        textInput(c, 'text');
        const i = c.input;
        i.inputMode = 'decimal';
        // A money box selects its text as it takes the focus, by the keyboard or the mouse, so that the
        // amount typed replaces the one shown: "0.00" clicked into and 50 typed reads 50.
        let pressed = false;
        i.addEventListener('mousedown', () => { pressed = !!c.props.money && document.activeElement !== i; });
        i.addEventListener('focus', () => { if (c.props.money) i.select(); });
        i.addEventListener('mouseup', e => {
          // The release would put the caret at the pointer; the press that brought the focus keeps the
          // selection.
          if (pressed) e.preventDefault();
          pressed = false;
        });
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('text' in p || all) c.input.value = c.props.text || '';
        if ('text' in p || all) markKeys(c);
        if ('refused' in p || all) {
          c.el.classList.toggle('vw-refused', !!c.props.refused);
          if (c.props.refused) {
            refusedBoxes.add(c);
            c.refusedText = c.input.value;
          } else {
            refusedBoxes.delete(c);
          }
          // Each refusal brings the focus back into the box, its text selected for correcting; the box that
          // says why gives it back there once answered.
          if (c.props.refused && !all) {
            c.input.focus({ preventScroll: true });
            c.input.select();
          }
        }
      },
    },
    date: {
      // Dates read day-month-year on every page, whatever the browser's own locale; the browser's
      // calendar only picks. The server is sent year-month-day.
      build(c) {
        const i = el('input');
        i.type = 'text';
        i.dir = 'ltr';
        i.inputMode = 'numeric';
        c.datePlaceholder = () => { i.placeholder = rtl ? 'yyyy-mm-dd' : 'dd-mm-yyyy'; };
        field(c, i);
        const wrap = el('span', 'vw-date');
        const pick = el('input', 'vw-date-pick');
        pick.type = 'date';
        pick.tabIndex = -1;
        pick.setAttribute('aria-hidden', 'true');
        const btn = el('button', 'vw-date-btn');
        btn.type = 'button';
        btn.tabIndex = -1;
        btn.setAttribute('aria-label', 'Calendar');
        i.replaceWith(wrap);
        wrap.append(i, btn, pick);
        c.dateBtn = btn;
        const changed = iso => {
          setValue(c, iso);
          if (listens(c, 'change')) fire(c, 'change');
        };
        i.addEventListener('keydown', e => {
          if (e.key.length === 1 && !/[0-9\/\-\u0660-\u0669\u06F0-\u06F9]/.test(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) e.preventDefault();
        });
        i.addEventListener('input', () => takeWesternDigits(i));
        i.addEventListener('change', () => changed(isoOfDayFirst(i.value)));
        btn.addEventListener('click', () => {
          if (i.readOnly || i.disabled) return;
          pick.value = isoOfDayFirst(i.value);
          if (pick.showPicker) pick.showPicker(); else pick.click();
        });
        pick.addEventListener('change', () => {
          i.value = dayFirstOfIso(pick.value);
          changed(pick.value);
        });
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('date' in p || all) {
          const d = c.props.date || 0;
          c.input.value = d > 0 ? dayFirstOfIso(`${Math.floor(d / 10000)}-${pad2(Math.floor(d / 100) % 100)}-${pad2(d % 100)}`) : '';
        }
        if (all) c.datePlaceholder();
        if ('enabled' in p || 'readOnly' in p || all) c.dateBtn.disabled = c.props.enabled === false || !!c.props.readOnly;
      },
    },
    time: {
      // The time as the session writes times (the server sends it as "shown"): "hh:mm" on the 24-hour
      // clock, or with the 12-hour clock's mark where the hotel uses one, whatever the browser's locale.
      build(c) {
        textInput(c, 'text');
        c.input.dir = 'ltr';
        c.input.inputMode = 'numeric';
        c.input.placeholder = 'hh:mm';
        c.input.maxLength = 8;
        c.input.size = 7;
        c.props.filter = c.props.filter || 'time';
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('time' in p || 'shown' in p || all) {
          const t = c.props.time;
          c.input.value = c.props.shown ? c.props.shown
            : t >= 0 && t !== undefined ? `${pad2(Math.floor(t / 100))}:${pad2(t % 100)}` : '';
          markKeys(c);
        }
      },
    },
    check: {
      build(c) {
        c.el = el('label', 'vw-checkline');
        c.input = el('input');
        c.input.type = 'checkbox';
        c.textEl = el('span');
        c.el.append(c.input, c.textEl);
        c.input.addEventListener('change', () => {
          setValue(c, c.input.checked);
          if (listens(c, 'change')) fire(c, 'change');
        });
      },
      apply(c, p, all) {
        if ('caption' in p || all) c.textEl.textContent = c.props.caption || '';
        if ('checked' in p || all) c.input.checked = !!c.props.checked;
        if ('enabled' in p || 'readOnly' in p || all) c.input.disabled = c.props.enabled === false || !!c.props.readOnly;
      },
    },
    radio: {
      build(c) {
        c.el = el('fieldset', 'vw-radio');
        c.legend = el('legend');
        c.list = el('div', 'vw-radio-items');
        c.el.append(c.legend, c.list);
      },
      apply(c, p, all) {
        if ('caption' in p || all) { c.legend.textContent = c.props.caption || ''; c.legend.hidden = !c.props.caption; }
        if ('columns' in p || all) c.list.style.gridTemplateColumns = `repeat(${c.props.columns || 1}, auto)`;
        if ('items' in p || all) {
          c.list.replaceChildren();
          (c.props.items || []).forEach((t, i) => {
            const l = el('label', 'vw-checkline');
            const r = el('input');
            r.type = 'radio';
            r.name = 'vwr' + c.id;
            r.addEventListener('change', () => {
              setValue(c, i);
              if (listens(c, 'change')) fire(c, 'change');
            });
            l.append(r, isolated(t));
            c.list.append(l);
          });
        }
        if ('index' in p || 'items' in p || all) {
          c.list.querySelectorAll('input').forEach((r, i) => { r.checked = i === c.props.index; });
        }
        if ('enabled' in p || all) c.list.querySelectorAll('input').forEach(r => { r.disabled = c.props.enabled === false; });
      },
    },
    combo: {
      build(c) {
        if (c.props.editable) {
          const i = el('input');
          i.setAttribute('list', 'vwl' + c.id);
          c.datalist = el('datalist');
          c.datalist.id = 'vwl' + c.id;
          field(c, i);
          c.el.append(c.datalist);
          i.addEventListener('input', () => setValue(c, i.value));
          i.addEventListener('change', () => { if (listens(c, 'change')) fire(c, 'change'); });
        } else {
          const s = el('select');
          field(c, s);
          s.addEventListener('change', () => {
            setValue(c, s.selectedIndex);
            if (listens(c, 'change')) fire(c, 'change');
          });
        }
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if (c.datalist) {
          if ('items' in p || all) {
            c.datalist.replaceChildren(...(c.props.items || []).map(t => { const o = el('option'); o.value = t; return o; }));
          }
          if ('text' in p || all) c.input.value = c.props.text || '';
        } else if ('items' in p || 'index' in p || all) {
          optionsOf(c.input, c.props.items || [], c.props.index ?? -1);
        }
      },
    },
    lookup: {
      build(c) {
        const s = el('select');
        field(c, s);
        s.addEventListener('change', () => {
          setValue(c, s.value === '\u0000' ? null : s.value);
          if (listens(c, 'change')) fire(c, 'change');
        });
      },
      apply(c, p, all) {
        applyLabel(c, p, all);
        if ('items' in p || 'value' in p || all) {
          const s = c.input;
          s.replaceChildren();
          const none = el('option');
          none.value = '\u0000';
          none.textContent = '';
          s.append(none);
          for (const [k, t] of c.props.items || []) {
            const o = el('option');
            o.value = k === null ? '\u0000' : String(k);
            o.dir = 'auto';
            o.textContent = t;
            s.append(o);
          }
          s.value = c.props.value == null ? '\u0000' : String(c.props.value);
        }
      },
    },
    button: {
      build(c) {
        makeButton(c);
        c.el.addEventListener('click', ev => {
          ev.stopPropagation();
          if (usable(c)) fire(c, 'click');
        });
      },
      apply(c, p, all) {
        if ('caption' in p || all) c.textEl.textContent = (c.props.caption || '').replace(/&(?!&)/g, '');
        if ('icon' in p || all) { c.iconEl.textContent = c.props.icon || ''; c.iconEl.hidden = !c.props.icon; }
        if ('default' in p || all) c.el.classList.toggle('vw-default', !!c.props.default);
        if ('enabled' in p || all) c.el.disabled = c.props.enabled === false;
      },
    },
    speed: {
      build(c) {
        makeButton(c);
        const b = c.el;
        b.addEventListener('click', ev => {
          ev.stopPropagation();
          if (!usable(c)) return;
          const m = c.props.dropdown && controls.get(c.props.dropdown);
          if (m) dropDown(m, b, ev.detail === 0);
          if (listens(c, 'click') || !m) fire(c, 'click');
        });
      },
      apply(c, p, all) {
        kinds.button.apply(c, p, all);
        if ('down' in p || all) c.el.classList.toggle('vw-down', !!c.props.down);
        if ('dropdown' in p || all) c.el.classList.toggle('vw-has-menu', !!c.props.dropdown);
      },
    },
    form: {
      apply(c, p, all) {
        if (c.titleEl && ('caption' in p || all)) c.titleEl.textContent = c.props.caption || '';
        if (c.props.page && ('caption' in p || all) && c.props.caption) document.title = c.props.caption;
      },
    },
    panel: {
      build(c) { c.el = el('div'); },
      apply(c, p, all) {
        if ('border' in p || all) c.el.classList.toggle('vw-bordered', !!c.props.border);
        if ('scroll' in p || all) c.el.classList.toggle('vw-scrolls', !!c.props.scroll);
      },
    },
    frame: { build(c) { c.el = el('div'); }, apply(c, p, all) { kinds.panel.apply(c, p, all); } },
    scroll: { build(c) { c.el = el('div'); } },
    tab: {
      build(c) { c.el = el('div'); },
      apply(c) { if (c.parent && c.parent.kind === 'pages') queueMicrotask(() => drawTabs(c.parent)); },
    },
    group: {
      build(c) {
        c.el = el('fieldset');
        c.legend = el('legend');
        c.content = el('div', 'vw-group-body');
        c.el.append(c.legend, c.content);
      },
      apply(c, p, all) {
        if ('caption' in p || all) { c.legend.textContent = c.props.caption || ''; c.legend.hidden = !c.props.caption; }
      },
    },
    pages: {
      build(c) {
        c.el = el('div');
        c.tabs = el('div', 'vw-tabs');
        c.tabs.setAttribute('role', 'tablist');
        c.content = el('div', 'vw-pages-body');
        c.el.append(c.tabs, c.content);
      },
      apply(c, p, all) {
        if (all || 'active' in p) c.pendingTabs = true;
        // Tab captions and visibility live on the sheets; they are read whenever the strip is drawn.
        queueMicrotask(() => drawTabs(c));
      },
    },
    grid: { build: buildGrid, apply: applyGrid },
    tree: { build: buildTree, apply: applyTree2 },
    menubar: {
      build(c) { c.el = el('nav', 'vw-menubar'); },
      holds: false,
      apply(c) { queueMicrotask(() => drawMenubar(c)); },
    },
    popup: { build(c) { c.el = el('div'); c.el.hidden = true; }, holds: false },
    item: {
      build(c) { c.el = el('span'); c.el.hidden = true; },
      holds: false,
      apply(c) {
        // A change of an item redraws the menu bar that shows it.
        for (let p = c.parent; p; p = p.parent) if (p.kind === 'menubar') { queueMicrotask(() => drawMenubar(p)); break; }
      },
    },
    timer: {
      build(c) { c.el = el('span'); c.el.hidden = true; },
      apply(c) {
        if (timers.has(c.id)) { clearInterval(timers.get(c.id)); timers.delete(c.id); }
        if (c.props.enabled === false || !listens(c, 'timer')) return;
        const ms = Math.max(100, c.props.interval || 1000);
        // A tick while a request is out is skipped, so slow answers never pile up.
        timers.set(c.id, setInterval(() => { if (!inFlight && !questions.size && controls.has(c.id)) fire(c, 'timer'); }, ms));
      },
    },
    image: {
      build(c) { c.el = el('div'); c.img = el('img'); c.img.alt = ''; c.el.append(c.img); },
      apply(c, p, all) {
        if ('url' in p || all) { if (c.props.url) c.img.src = c.props.url; else c.img.removeAttribute('src'); c.img.hidden = !c.props.url; }
        if ('fit' in p || all) c.img.style.objectFit = c.props.fit === 'stretch' ? 'fill' : (c.props.fit || 'contain');
      },
    },
    tile: {
      build(c) {
        c.el = el('div');
        c.img = el('img');
        c.img.alt = '';
        c.img.draggable = false;
        c.cap = el('span', 'vw-tile-cap');
        c.el.append(c.img, c.cap);
      },
      apply(c, p, all) {
        if ('icon' in p || all) { if (c.props.icon) c.img.src = c.props.icon; else c.img.removeAttribute('src'); c.img.hidden = !c.props.icon; }
        if ('caption' in p || all) c.cap.textContent = c.props.caption || '';
        if ('blink' in p || all) c.el.style.setProperty('--blink-ink', inkOn(c.props.blink));
      },
    },
    progress: {
      build(c) {
        c.el = el('div');
        c.bar = el('div', 'vw-progress-bar');
        c.textEl = el('span', 'vw-progress-text');
        c.el.append(c.bar, c.textEl);
        c.el.setAttribute('role', 'progressbar');
      },
      apply(c) {
        const max = c.props.max || 100;
        const pos = Math.min(max, Math.max(0, c.props.position || 0));
        c.bar.style.width = (100 * pos / max) + '%';
        c.textEl.textContent = c.props.caption || '';
        c.el.setAttribute('aria-valuenow', pos);
        c.el.setAttribute('aria-valuemax', max);
      },
    },
    urlframe: {
      build(c) { c.el = el('div'); c.frame = el('iframe'); c.el.append(c.frame); },
      apply(c, p, all) { if ('url' in p || all) c.frame.src = c.props.url || 'about:blank'; },
    },
    upload: {
      build(c) {
        c.el = el('div');
        c.btn = el('button');
        c.btn.type = 'button';
        c.file = el('input');
        c.file.type = 'file';
        c.file.hidden = true;
        c.el.append(c.btn, c.file);
        c.btn.addEventListener('click', () => { if (usable(c)) c.file.click(); });
        c.file.addEventListener('change', () => {
          const f = c.file.files[0];
          if (!f) return;
          c.file.value = '';
          queue.push({ upload: { form: c.form.id, control: c.id, file: f } });
          pump();
        });
      },
      apply(c, p, all) {
        if ('caption' in p || all) c.btn.textContent = c.props.caption || (rtl ? 'اختر ملفا' : 'Choose file');
        if ('accept' in p || all) c.file.accept = c.props.accept || '';
        if ('enabled' in p || all) c.btn.disabled = c.props.enabled === false;
      },
    },
  };

  // ---------- page control ----------

  function drawTabs(c) {
    if (!controls.has(c.id)) return;
    const active = c.props.active ?? 0;
    c.tabs.replaceChildren();
    c.children.forEach((sheet, i) => {
      const t = el('button', 'vw-tab');
      t.type = 'button';
      t.setAttribute('role', 'tab');
      t.dataset.name = sheet.name + ':tab';
      t.textContent = sheet.props.caption || '';
      t.hidden = sheet.props.visible === false;
      t.classList.toggle('vw-active', i === active);
      t.addEventListener('click', () => {
        if (!usable(c) || c.props.active === i) return;
        c.props.active = i;
        setValue(c, i);
        drawTabs(c);
        if (listens(c, 'change')) fire(c, 'change');
      });
      c.tabs.append(t);
      sheet.el.classList.toggle('vw-inactive-tab', i !== active);
    });
  }

  // ---------- grid ----------

  function buildGrid(c) {
    c.el = el('div');
    c.table = el('table', 'vw-table');
    c.thead = el('thead');
    c.tbody = el('tbody');
    c.table.append(c.thead, c.tbody);
    // The server's word that the rows are the head of a longer list.
    c.note = el('div', 'vw-grid-note');
    c.note.hidden = true;
    c.el.append(c.table, c.note);
    c.el.tabIndex = 0;
    c.tbody.addEventListener('click', e => {
      const tr = e.target.closest('tr');
      if (!tr || !usable(c) || e.target.closest('input')) return;
      const row = Number(tr.dataset.row);
      c.props.row = row;
      markRow(c);
      fire(c, 'click', { row });
    });
    c.tbody.addEventListener('dblclick', e => {
      const td = e.target.closest('td');
      if (!td || !usable(c)) return;
      const row = Number(td.parentNode.dataset.row);
      const col = visibleCols(c)[Number(td.dataset.col)];
      // An editable cell edits; a double click elsewhere is the grid's own (a tick column's toggle).
      if (c.props.editable && col && !col.readOnly) return editCell(c, td, row, col);
      if (listens(c, 'dblclick')) fire(c, 'dblclick', { row });
    });
    c.el.addEventListener('keydown', e => {
      const n = (c.props.rows || []).length;
      if (!n || e.target !== c.el) return;
      let row = c.props.row ?? -1;
      if (e.key === 'ArrowDown') row = Math.min(n - 1, row + 1);
      else if (e.key === 'ArrowUp') row = Math.max(0, row - 1);
      else if (e.key === 'F2' && c.props.editable) {
        const td = c.tbody.querySelector(`tr[data-row="${row}"] td[data-col]`);
        const col = visibleCols(c)[0];
        if (td && col && !col.readOnly) editCell(c, td, row, col);
        return;
      } else return;
      e.preventDefault();
      c.props.row = row;
      markRow(c);
      fire(c, 'click', { row });
    });
  }

  function visibleCols(c) {
    return (c.props.columns || []).filter(k => !k.hidden);
  }

  function applyGrid(c, p, all) {
    // The rows it is made to show; the style sheet turns them into a least height.
    if ('visibleRows' in p || all) {
      if (c.props.visibleRows > 0) c.el.style.setProperty('--vw-rows', c.props.visibleRows);
      else c.el.style.removeProperty('--vw-rows');
    }
    if ('columns' in p || 'multi' in p || all) drawHead(c);
    if ('rows' in p || 'styles' in p || 'columns' in p || 'multi' in p || 'selected' in p || all) drawRows(c);
    if ('sort' in p) drawHead(c);
    if ('row' in p || all) markRow(c);
    if ('notice' in p || all) {
      c.note.textContent = c.props.notice || '';
      c.note.hidden = !c.props.notice;
    }
  }

  function drawHead(c) {
    const tr = el('tr');
    if (c.props.multi) tr.append(el('th', 'vw-tick'));
    const sort = c.props.sort;
    // A grid of the style class "keep-widths" gives every column its width and scrolls across,
    // rather than squeezing the columns into its own width.
    const keep = c.el.classList.contains('keep-widths');
    const sum = visibleCols(c).reduce((w, k) => w + (k.w || 0), c.props.multi ? 34 : 0);
    c.table.style.tableLayout = keep ? 'fixed' : '';
    c.table.style.width = keep ? `max(100%, ${sum}px)` : '';
    for (const col of visibleCols(c)) {
      const th = el('th');
      th.textContent = col.caption;
      th.style.width = col.w + 'px';
      th.style.textAlign = alignOf(col.align);
      th.dataset.field = col.field;
      if (sort && sort.field && sort.field.toLowerCase() === col.field.toLowerCase()) {
        th.classList.add(sort.asc ? 'vw-asc' : 'vw-desc');
      }
      if (c.props.sortable !== false) {
        th.classList.add('vw-sortable');
        th.addEventListener('click', () => { if (usable(c)) fire(c, 'sort', { field: col.field }); });
      }
      tr.append(th);
    }
    c.thead.replaceChildren(tr);
  }

  function drawRows(c) {
    const all = c.props.columns || [];
    const shown = all.map((k, i) => (k.hidden ? -1 : i)).filter(i => i >= 0);
    const styles = c.props.styles || [];
    const selected = new Set(c.props.selected || []);
    const frag = document.createDocumentFragment();
    (c.props.rows || []).forEach((cells, r) => {
      const tr = el('tr');
      tr.dataset.row = r;
      if (c.props.multi) {
        const td = el('td', 'vw-tick');
        const box = el('input');
        box.type = 'checkbox';
        box.checked = selected.has(r);
        box.addEventListener('change', () => {
          const set = new Set(c.props.selected || []);
          if (box.checked) set.add(r); else set.delete(r);
          c.props.selected = [...set].sort((a, b) => a - b);
          setValue(c, c.props.selected);
          if (listens(c, 'change')) fire(c, 'change');
        });
        td.append(box);
        tr.append(td);
      }
      shown.forEach((ci, k) => {
        const td = el('td');
        td.dataset.col = k;
        showIsolated(td, cells[ci] ?? '');
        const a = alignOf(all[ci].align);
        if (a) td.style.textAlign = a;
        tr.append(td);
      });
      const st = styles[r];
      if (st) {
        if (st.bg) tr.style.backgroundColor = st.bg;
        if (st.fg) tr.style.color = st.fg;
        else if (st.bg) tr.style.color = contrastText(st.bg);
        if (st.bold) tr.style.fontWeight = '600';
        tr.classList.add('vw-styled');
      }
      frag.append(tr);
    });
    c.tbody.replaceChildren(frag);
    markRow(c);
  }

  // Dark or light text, whichever reads on a row colour the server chose.
  const contrastCache = new Map();
  function contrastText(css) {
    if (!contrastCache.has(css)) {
      const probe = el('span');
      probe.style.color = css;
      document.body.append(probe);
      const m = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(getComputedStyle(probe).color);
      probe.remove();
      const lum = m ? (0.299 * m[1] + 0.587 * m[2] + 0.114 * m[3]) / 255 : 1;
      contrastCache.set(css, lum > 0.6 ? '#1d2733' : '#ffffff');
    }
    return contrastCache.get(css);
  }

  function markRow(c) {
    const cur = c.tbody.querySelector('tr.vw-current');
    if (cur) cur.classList.remove('vw-current');
    const tr = c.tbody.querySelector(`tr[data-row="${c.props.row}"]`);
    if (tr) {
      tr.classList.add('vw-current');
      const box = c.el.getBoundingClientRect(), r = tr.getBoundingClientRect();
      if (r.bottom > box.bottom || r.top < box.top + 28) tr.scrollIntoView({ block: 'nearest' });
    }
  }

  function editCell(c, td, row, col) {
    const old = td.textContent;
    let input;
    if (col.items && col.items.length) {
      input = el('select');
      optionsOf(input, col.items, col.items.indexOf(old));
    } else {
      input = el('input');
      input.value = old;
      input.dir = 'auto';
    }
    input.className = 'vw-cell-editor';
    td.replaceChildren(input);
    input.focus();
    let done = false;
    const finish = commit => {
      if (done) return;
      done = true;
      const v = input.tagName === 'SELECT' ? (col.items[input.selectedIndex] ?? '') : input.value;
      showIsolated(td, commit ? v : old);
      if (commit && v !== old) fire(c, 'cell', { row, field: col.field, value: v });
      c.el.focus();
    };
    input.addEventListener('keydown', e => {
      if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); finish(true); }
      if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
    });
    input.addEventListener('blur', () => finish(true));
  }

  // ---------- tree ----------

  function buildTree(c) {
    c.el = el('div');
    c.el.tabIndex = 0;
    c.open = new Set();
  }

  function applyTree2(c, p, all) {
    if ('nodes' in p || all) {
      const walk = ns => { for (const n of ns || []) { if (n.open) c.open.add(n.id); walk(n.children); } };
      walk(c.props.nodes);
      drawTree(c);
    } else if ('selected' in p) {
      drawTree(c);
    }
  }

  function drawTree(c) {
    const list = (nodes, depth) => {
      const ul = el('ul', depth ? 'vw-tree-sub' : 'vw-tree-root');
      for (const n of nodes || []) {
        const li = el('li');
        const row = el('div', 'vw-tree-node');
        row.dataset.node = n.id;
        if (n.id === c.props.selected) row.classList.add('vw-current');
        const caret = el('span', 'vw-caret');
        const kids = n.children && n.children.length;
        caret.textContent = kids ? (c.open.has(n.id) ? '▾' : (rtl ? '◂' : '▸')) : '';
        caret.addEventListener('click', e => {
          e.stopPropagation();
          if (c.open.has(n.id)) c.open.delete(n.id); else c.open.add(n.id);
          drawTree(c);
        });
        row.append(caret, isolated(n.text));
        row.addEventListener('click', () => {
          if (!usable(c)) return;
          c.props.selected = n.id;
          setValue(c, n.id);
          drawTree(c);
          if (listens(c, 'click')) fire(c, 'click');
          else if (listens(c, 'change')) fire(c, 'change');
        });
        row.addEventListener('dblclick', () => { if (listens(c, 'dblclick') && usable(c)) fire(c, 'dblclick'); });
        li.append(row);
        if (kids && c.open.has(n.id)) li.append(list(n.children, depth + 1));
        ul.append(li);
      }
      return ul;
    };
    c.el.replaceChildren(list(c.props.nodes, 0));
  }

  // ---------- menus ----------

  // The open menus, the top-level one first. A sub-menu is a box of its own beside its row, so that
  // the scrolling of a long menu never clips it.
  const menuStack = [];
  let menuReturn = null;    // what had the focus before the first menu opened
  let pendingDrop = null;   // a drop-down waiting for its popup handler on the server
  let dropLast = false;     // the next drop-down opened from the keyboard starts at its last item
  const MENU_MARGIN = 4;
  const BAR_BUTTON = 'button.vw-menubar-item, button.vw-speed';

  function itemsOf(m) {
    return m.children.filter(k => k.kind === 'item' && k.props.visible !== false);
  }

  function captionOf(it) {
    return (it.props.caption || '').replace(/&(?!&)/g, '');
  }

  function drawMenubar(c) {
    if (!controls.has(c.id)) return;
    c.el.replaceChildren();
    c.el.setAttribute('role', 'menubar');
    for (const it of itemsOf(c)) {
      const b = el('button', 'vw-menubar-item');
      b.type = 'button';
      b.dataset.name = it.name;
      b.textContent = captionOf(it);
      b.disabled = it.props.enabled === false;
      b.classList.toggle('vw-has-menu', itemsOf(it).length > 0);
      b.addEventListener('click', e => {
        e.stopPropagation();
        if (itemsOf(it).length) dropDown(it, b, e.detail === 0);
        else fire(it, 'click');
      });
      c.el.append(b);
    }
  }

  // The drop-down of a menu bar item or a speed button; a second click on its button closes it.
  // A click from the keyboard (detail 0) puts the focus on the first item.
  function dropDown(m, button, keyboard) {
    const last = dropLast;
    dropLast = false;
    if (menuStack.length && menuStack[0].bar === button) {
      closeMenus(true);
      return;
    }
    const r = button.getBoundingClientRect();
    const x = Math.round(rtl ? r.right : r.left), y = Math.round(r.bottom);
    pendingDrop = { menu: m.id, button, keyboard, last };
    if (listens(m, 'popup')) fire(m, 'popup', { x, y });
    else showMenu(m, x, y);
  }

  function closeFrom(level) {
    while (menuStack.length > level) menuStack.pop().box.remove();
  }

  // `restore` gives the focus back to where it was before the menus opened (Escape, an item
  // chosen); a click elsewhere keeps the focus where that click put it.
  function closeMenus(restore) {
    const back = menuReturn;
    menuReturn = null;
    if (!menuStack.length) return;
    closeFrom(0);
    if (restore && back && back.isConnected) back.focus({ preventScroll: true });
  }

  // Escape and the backward arrow close the innermost menu only.
  function closeLevel() {
    if (menuStack.length <= 1) return closeMenus(true);
    const top = menuStack[menuStack.length - 1];
    closeFrom(menuStack.length - 1);
    top.row.focus({ preventScroll: true });
  }

  // Draws a menu: a popup menu at a point of the page, a drop-down below (or above) its button, or
  // an item's sub-items beside its row (`how.row`).
  function showMenu(m, x, y, how) {
    if (!how && pendingDrop && pendingDrop.menu === m.id) how = pendingDrop;
    pendingDrop = null;
    const nested = !!(how && how.row);
    if (!nested) {
      const before = menuReturn, active = document.activeElement;
      closeMenus(false);
      menuReturn = active && active !== document.body && !active.closest('.vw-menu') ? active : before;
    }
    const box = el('div', 'vw-menu');
    box.dataset.name = m.name;
    box.setAttribute('role', 'menu');
    box.tabIndex = -1;
    for (const it of itemsOf(m)) {
      if (it.props.caption === '-') { box.append(el('div', 'vw-menu-sep')); continue; }
      const row = el('button', 'vw-menu-item');
      row.type = 'button';
      row.tabIndex = -1;
      row.setAttribute('role', 'menuitem');
      row.dataset.name = it.name;
      row.disabled = it.props.enabled === false;
      row.vwItem = it;
      const sub = itemsOf(it).length > 0;
      if (sub) row.setAttribute('aria-haspopup', 'menu');
      const mark = el('span', 'vw-menu-mark');
      mark.textContent = it.props.checked ? '✓' : '';
      const text = el('span', 'vw-menu-text');
      text.append(isolated(captionOf(it)));
      const key = el('span', 'vw-menu-key');
      key.textContent = sub ? (rtl ? '◂' : '▸') : (it.props.shortcut || '');
      row.append(mark, text, key);
      row.addEventListener('click', e => {
        e.stopPropagation();
        activateItem(row, e.detail === 0);
      });
      // Only a real move of the mouse takes the highlight: a menu scrolled by the keyboard under a
      // resting pointer keeps the item the keys chose.
      row.addEventListener('mousemove', e => {
        if ((e.movementX || e.movementY) && !row.disabled && document.activeElement !== row) row.focus({ preventScroll: true });
      });
      box.append(row);
    }
    box.style.zIndex = 100000 + menuStack.length;
    document.body.append(box);
    placeMenu(box, x, y, how);
    menuStack.push({ box, row: nested ? how.row : null, bar: !nested && how && how.button ? how.button : null });
    if (how && how.keyboard) focusRow(box, how.last ? -1 : 0);
    else box.focus({ preventScroll: true });
    return box;
  }

  // Keeps a menu inside the window. A menu taller than the room it has scrolls inside itself; a
  // drop-down opens upward when there is more room above its button; a sub-menu goes to the other
  // side of its row when its own side (the reading direction's) has no room; a menu at a point near
  // an edge opens towards the inside.
  function placeMenu(box, x, y, how) {
    const M = MENU_MARGIN, W = innerWidth, H = innerHeight;
    box.style.maxHeight = (H - 2 * M) + 'px';
    const size = box.getBoundingClientRect();
    const w = size.width;
    let h = size.height, left, top;
    const fits = v => v >= M && v + w <= W - M;
    if (how && how.row) {
      const r = how.row.getBoundingClientRect();
      const ahead = rtl ? r.left - w : r.right, behind = rtl ? r.right : r.left - w;
      left = fits(ahead) || !fits(behind) ? ahead : behind;
      // The first item level with the row: the box's border and padding above it.
      top = r.top - (box.firstElementChild ? box.firstElementChild.getBoundingClientRect().top - size.top : 0);
    } else if (how && how.button) {
      const r = how.button.getBoundingClientRect();
      left = rtl ? r.right - w : r.left;
      const below = H - M - r.bottom, above = r.top - M;
      if (h <= below || below >= above) {
        h = Math.min(h, below);
        top = r.bottom;
      } else {
        h = Math.min(h, above);
        top = r.top - h;
      }
      box.style.maxHeight = h + 'px';
    } else {
      left = rtl ? x - w : x;
      if (!fits(left)) left = rtl ? x : x - w;
      top = y + h > H - M && y - h >= M ? y - h : y;
    }
    box.style.left = Math.max(M, Math.min(left, W - M - w)) + 'px';
    box.style.top = Math.max(M, Math.min(top, H - M - h)) + 'px';
  }

  function menuRows(box) {
    return [...box.querySelectorAll(':scope > .vw-menu-item:not(:disabled)')];
  }

  // Highlights the i-th enabled item, counted round (so -1 is the last), and scrolls it into view.
  function focusRow(box, i) {
    const rows = menuRows(box);
    if (!rows.length) return box.focus({ preventScroll: true });
    const row = rows[((i % rows.length) + rows.length) % rows.length];
    row.focus({ preventScroll: true });
    row.scrollIntoView({ block: 'nearest' });
  }

  function activateItem(row, keyboard) {
    const it = row.vwItem;
    if (row.disabled || !it) return;
    if (itemsOf(it).length) {
      closeFrom(menuStack.findIndex(s => s.box === row.parentNode) + 1);
      showMenu(it, 0, 0, { row, keyboard });
      return;
    }
    closeMenus(true);
    fire(it, 'click');
  }

  // The buttons of a menu bar: the bar's items, or a row of speed buttons of which at least one
  // drops a menu down.
  function barPeers(button) {
    const host = button && button.parentElement;
    if (!host || !button.matches(BAR_BUTTON)) return [];
    const all = [...host.children].filter(b => b.matches(BAR_BUTTON) && !b.disabled && b.getClientRects().length);
    return all.some(b => b.classList.contains('vw-has-menu')) ? all : [];
  }

  // The neighbouring menu of the bar. With a menu open the next one opens at once, passing over
  // buttons that have none; otherwise only the focus moves.
  function moveBar(from, step) {
    const open = menuStack.length > 0;
    const peers = barPeers(from).filter(b => !open || b === from || b.classList.contains('vw-has-menu'));
    const i = peers.indexOf(from);
    if (i < 0 || peers.length < 2) return;
    const next = peers[(i + step + peers.length) % peers.length];
    closeMenus(false);
    next.focus();
    if (open) next.click();
  }

  // Keys of the open menus, before anything else on the page sees them.
  const MENU_KEYS = new Set(['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'Enter', 'Escape', 'Tab']);
  function menuKey(e) {
    // Item shortcuts (Alt+X, F-keys) go on to the page.
    if (e.altKey || e.ctrlKey || e.metaKey || (!MENU_KEYS.has(e.key) && [...e.key].length !== 1)) return;
    // The menu the focus is in is the current one; the mouse may have gone back to a parent menu.
    const level = menuStack.findIndex(s => s.box.contains(document.activeElement));
    if (level >= 0) closeFrom(level + 1);
    const top = menuStack[menuStack.length - 1];
    const rows = menuRows(top.box);
    const at = rows.indexOf(document.activeElement);
    const bar = menuStack[0].bar;
    switch (e.key) {
      case 'ArrowDown': focusRow(top.box, at + 1); break;
      case 'ArrowUp': focusRow(top.box, at < 0 ? -1 : at - 1); break;
      case 'Home': focusRow(top.box, 0); break;
      case 'End': focusRow(top.box, -1); break;
      case (rtl ? 'ArrowLeft' : 'ArrowRight'):
        if (at >= 0 && itemsOf(rows[at].vwItem).length) activateItem(rows[at], true);
        else if (bar) moveBar(bar, 1);
        break;
      case (rtl ? 'ArrowRight' : 'ArrowLeft'):
        if (menuStack.length > 1) closeLevel();
        else if (bar) moveBar(bar, -1);
        break;
      case 'Enter':
      case ' ':
        if (at >= 0) activateItem(rows[at], true);
        break;
      case 'Escape': closeLevel(); break;
      case 'Tab': closeMenus(true); return;
      default: {
        // A letter goes to the next item whose caption starts with it.
        if ([...e.key].length !== 1) return;
        const k = e.key.toLowerCase();
        const starts = r => r.querySelector('.vw-menu-text').textContent.trim().toLowerCase().startsWith(k);
        let hit = rows.findIndex((r, i) => i > at && starts(r));
        if (hit < 0) hit = rows.findIndex(starts);
        if (hit >= 0) focusRow(top.box, hit);
      }
    }
    e.preventDefault();
    e.stopPropagation();
  }

  // Keys on a button of a menu bar while no menu is open.
  function barKey(e) {
    const t = e.target;
    if (e.altKey || e.ctrlKey || e.metaKey || !barPeers(t).length) return;
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      moveBar(t, (e.key === 'ArrowRight') !== rtl ? 1 : -1);
    } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && t.classList.contains('vw-has-menu')) {
      dropLast = e.key === 'ArrowUp';
      t.click();
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
  }

  const NOT_TEXT = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image', 'range', 'color']);
  // Keys typed into a text box belong to it: Alt+X there is a character to some keyboards and a
  // slip to others, never a wish to end the program.
  function typingIn(t) {
    if (!t || !t.tagName) return false;
    if (t.isContentEditable || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT') return true;
    return t.tagName === 'INPUT' && !NOT_TEXT.has(t.type);
  }

  // While a message box is up no shortcut acts; while a modal form is, only that form's own.
  function shortcutScope() {
    if (dialogs.size) return false;
    let top = null;
    for (const f of forms.values()) {
      if (f.modal && (!top || Number(f.el.style.zIndex) > Number(top.el.style.zIndex))) top = f;
    }
    return top;
  }

  function shortcutOf(e) {
    const parts = [];
    if (e.ctrlKey) parts.push('ctrl');
    if (e.altKey) parts.push('alt');
    // A sign ("+", "-") is named by what it types: its Shift is the keyboard's.
    if (e.shiftKey && !(e.key.length === 1 && !/[\p{L}\p{N}]/u.test(e.key))) parts.push('shift');
    let k = e.key.length === 1 ? e.key.toLowerCase() : e.key.toLowerCase();
    if (e.code && e.code.startsWith('Key')) k = e.code.slice(3).toLowerCase();
    parts.push(k);
    return parts.join('+');
  }

  function normalShortcut(s) {
    const parts = s.toLowerCase().split('+').map(x => x.trim());
    // "+" is a key too: "+", "ctrl++".
    const key = s.endsWith('+') ? '+' : parts.pop();
    return ['ctrl', 'alt', 'shift'].filter(m => parts.includes(m)).concat(key).join('+');
  }

  // The form whose buttons' keys act: the topmost modal form; else the window that holds the focus,
  // or, when nothing does (its button went off under the focus), the topmost window. A page that holds
  // the focus takes no button keys.
  function buttonKeyForm(scope) {
    if (scope) return scope;
    const wins = [...forms.values()].filter(f => !f.props.page);
    const t = document.activeElement;
    if (t && t !== document.body) return wins.find(f => f.el.contains(t)) || null;
    return wins.sort((a, b) => Number(b.el.style.zIndex) - Number(a.el.style.zIndex))[0] || null;
  }

  // A key a button names (its shortcut) clicks the usable, shown button of that form, as the mouse
  // would. F-keys act in a text box too: the clerk types a value and saves with F12; so does Ctrl with
  // a letter that is no editing key of the box (select all, copy, paste, cut, undo, redo). Other keys
  // (Ctrl+Del, a sign, PageUp) in a box the clerk can type in are the box's own; a read-only box
  // takes no typing, so there they act.
  function pressButtonKey(e, pressed, scope) {
    if (e.defaultPrevented) return;
    const commandLetter = e.ctrlKey && !e.altKey && /^Key[A-Z]$/.test(e.code) && !/^Key[ACVXYZ]$/.test(e.code);
    if (!/^F\d+$/.test(e.key) && !commandLetter && typingIn(e.target) && !e.target.readOnly && !e.target.disabled) {
      return;
    }
    const f = buttonKeyForm(scope);
    if (!f) return;
    const named = c => (c.kind === 'button' || c.kind === 'speed') && c.props.shortcut &&
      normalShortcut(c.props.shortcut) === pressed && c.el.getClientRects().length > 0;
    if (!findControl(f, named)) return;
    // The form takes the key: the browser's own use of it (Ctrl+F5 reloads, F10 goes to its menu)
    // gives way, also while the button waits for the answer that enables it.
    e.preventDefault();
    if (e.repeat) return;
    closeMenus(false);
    // As under the mouse, what holds the focus gives it up first: the value typed and its change
    // reach the server before the click, and their answer may enable the button (a line's Save
    // follows its first change).
    const from = document.activeElement;
    const left = from && from !== document.body && f.el.contains(from) ? from : null;
    if (left) left.blur();
    whenAnswered(() => {
      const btn = !dialogs.size && forms.get(f.id) === f && findControl(f, c => named(c) && usable(c));
      if (btn) {
        btn.el.focus({ preventScroll: true });
        btn.el.click();
      } else if (left && left.isConnected && document.activeElement === document.body) {
        // Nothing to press: the clerk goes on where they were.
        left.focus({ preventScroll: true });
      }
    });
  }

  // ---------- message boxes ----------

  function showMessage(op) {
    const overlay = el('div', 'vw-overlay');
    overlay.style.zIndex = ++zBox;
    const box = el('div', 'vw-window vw-message vw-msg-' + op.type);
    box.dataset.form = 'MessageBox';
    box.dataset.dialog = op.id;
    box.style.zIndex = ++zBox;
    const bar = el('div', 'vw-title');
    const title = el('span', 'vw-title-text');
    title.textContent = op.title;
    bar.append(title);
    const body = el('div', 'vw-message-body');
    const icon = el('div', 'vw-message-icon');
    icon.textContent = { error: '!', warning: '!', info: 'i', confirm: '?' }[op.type] || 'i';
    const text = el('div', 'vw-message-text');
    showIsolated(text, op.text);
    body.append(icon, text);
    const buttons = el('div', 'vw-message-buttons');
    if (op.reply) questions.add(op.id);
    const close = result => {
      dismiss(op.id);
      // The answer goes ahead of the acts that waited for it (pump).
      if (op.reply) {
        queue.unshift({ event: 'dialog', dialog: op.id, result });
        pump();
      }
    };
    op.buttons.forEach((b, i) => {
      const btn = el('button');
      btn.type = 'button';
      btn.textContent = b.caption;
      btn.dataset.result = b.result;
      if (i === 0) btn.classList.add('vw-default');
      btn.addEventListener('click', () => close(b.result));
      buttons.append(btn);
    });
    box.append(bar, body, buttons);
    box.addEventListener('keydown', e => {
      if (e.key === 'Escape') { e.preventDefault(); close(op.buttons[op.buttons.length - 1].result); }
    });
    const layer = document.getElementById('layer');
    layer.append(overlay, box);
    dialogs.set(op.id, [overlay, box]);
    // The control the question interrupted takes the focus back once it is answered.
    focusBefore.set(op.id, document.activeElement);
    box.style.width = '420px';
    const r = box.getBoundingClientRect();
    box.style.left = Math.max(8, (innerWidth - r.width) / 2) + 'px';
    box.style.top = Math.max(8, (innerHeight - r.height) / 3) + 'px';
    setTimeout(() => buttons.firstChild && buttons.firstChild.focus(), 0);
  }

  function dismiss(id) {
    const parts = dialogs.get(id);
    if (!parts) return;
    for (const p of parts) p.remove();
    dialogs.delete(id);
    questions.delete(id);
    // Answered or taken away, the question no longer holds the act that asked it: made again, even
    // before the answer is through, that act is a new one and goes.
    if (!questions.size) held = null;
    const back = focusBefore.get(id);
    focusBefore.delete(id);
    // After the answer's own operations: a form they close takes its control with it, and a form they
    // open focuses itself.
    setTimeout(() => {
      const now = document.activeElement;
      if (now && now !== document.body && now.isConnected) return;
      const wins = keyboardWindows();
      if (back && back !== document.body && back.isConnected && back.getClientRects().length &&
          (!wins || !wins.locked || wins.some(w => w.contains(back)))) {
        givingBack = true;
        try { back.focus({ preventScroll: true }); } finally { givingBack = false; }
      } else if (wins) focusInside(wins[0]);
    }, 0);
  }

  // ---------- the keyboard stays in the top window ----------

  // The open windows, the one that owns the keyboard first: the newest message box; else the topmost
  // modal form and the windows shown above it (a form it opened without a modal of its own); else every
  // window over the page. `locked` when a box or modal form holds the mouse too; null with no window.
  function keyboardWindows() {
    let top = null;
    for (const [, box] of dialogs.values()) if (!top || z(box) > z(top)) top = box;
    if (top) return Object.assign([top], { locked: true });
    for (const f of forms.values()) if (f.modal && (!top || z(f.el) > z(top))) top = f.el;
    const wins = [];
    // A window the server hid is not one to keep the keys in.
    for (const f of forms.values()) {
      if (!f.props.page && (!top || z(f.el) >= z(top)) && (f.el === top || f.el.getClientRects().length)) wins.push(f.el);
    }
    if (!wins.length) return null;
    return Object.assign(wins.sort((a, b) => z(b) - z(a)), { locked: !!top });
  }
  function focusableIn(win) {
    return [...win.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter(e =>
      e.tabIndex >= 0 && !e.disabled && e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden');
  }
  function focusInside(win) {
    const all = focusableIn(win);
    const first = all.find(e => !e.classList.contains('vw-close')) || all[0];
    if (first) first.focus({ preventScroll: true });
    else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  }
  // Menus are popups of the window that owns them and keep their own keys.
  const inMenus = t => !!(t && t.closest && t.closest('.vw-menu'));
  // What the mouse last pressed: a non-modal window leaves the page to the mouse, and a control of the
  // page the user clicked keeps the keys typed into it.
  let pressed = null;
  document.addEventListener('pointerdown', e => { pressed = e.target; }, true);
  document.addEventListener('focusin', e => { if (pressed && !e.target.contains(pressed)) pressed = null; }, true);
  // Nothing behind a modal window takes the focus or a key: a key there would act on a page the user
  // cannot see (Enter on the header's Log in opened a second login), and Tab would walk out to it.
  document.addEventListener('focusin', e => {
    const wins = keyboardWindows();
    if (wins && wins.locked && !inMenus(e.target) && !wins.some(w => w.contains(e.target))) focusInside(wins[0]);
  }, true);
  document.addEventListener('keydown', e => {
    const wins = keyboardWindows();
    if (!wins || stalePage || menuStack.length || inMenus(e.target)) return;
    const own = wins.find(w => w.contains(e.target));
    // Over a non-modal window the page's shortcuts stay, and so does a page control the mouse chose.
    const free = !wins.locked && e.key !== 'Tab' && (e.altKey || e.ctrlKey || e.metaKey || /^F\d+$/.test(e.key) ||
      (e.target !== document.body && pressed && e.target.contains(pressed)));
    if (!own && !free && (e.target !== document.body || !wins.locked)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      focusInside(wins[0]);
      return;
    }
    if (e.key !== 'Tab') return;
    const list = focusableIn(own || wins[0]);
    const at = list.indexOf(document.activeElement);
    if (!list.length || at < 0 || at === (e.shiftKey ? 0 : list.length - 1)) {
      e.preventDefault();
      if (list.length) list[e.shiftKey ? list.length - 1 : 0].focus();
    }
  }, true);

  // ---------- a window behind comes to the front ----------

  // As on a desktop, pressing or focusing a window that other windows cover brings it over them at once,
  // and the server hears of it (it runs the window's activation). A modal form keeps its place under
  // the windows it opened, nothing comes out from under a modal form or a message box, and a press on a
  // window's close box only closes it. The focus the page gives back after a message box moves no window.
  function onTop(f) {
    for (const g of forms.values()) if (g !== f && !g.props.page && z(g.el) > z(f.el)) return false;
    return true;
  }
  let givingBack = false;
  function bringForward(target) {
    if (givingBack || dialogs.size || !target || !target.closest) return;
    const win = target.closest('.vw-window');
    const f = win && forms.get(Number(win.dataset.id));
    if (!f || f.el !== win || f.props.page || f.modal || onTop(f) || target.closest('.vw-close')) return;
    for (const g of forms.values()) if (g.modal && z(g.el) > z(win)) return;
    win.style.zIndex = ++zTop;
    fire(f, 'front');
  }
  document.addEventListener('pointerdown', e => bringForward(e.target), true);
  document.addEventListener('focusin', e => bringForward(e.target), true);

  // ---------- start ----------

  // A press outside the menus closes them; the button that dropped one down toggles it itself.
  document.addEventListener('pointerdown', e => {
    if (!menuStack.length || menuStack.some(s => s.box.contains(e.target))) return;
    if (menuStack[0].bar && menuStack[0].bar.contains(e.target)) return;
    closeMenus(false);
  }, true);
  document.addEventListener('keydown', e => {
    if (menuStack.length) menuKey(e);
    else barKey(e);
  }, true);
  document.addEventListener('keydown', e => {
    const scope = shortcutScope();
    if (scope === false) return;
    const pressed = shortcutOf(e);
    if ((e.altKey || e.ctrlKey || /^F\d+$/.test(e.key)) && !typingIn(e.target)) {
      for (const c of controls.values()) {
        if (c.kind === 'item' && c.props.shortcut && normalShortcut(c.props.shortcut) === pressed && usable(c) &&
            (!scope || c.form === scope)) {
          e.preventDefault();
          closeMenus(false);
          fire(c, 'click');
          return;
        }
      }
    }
    pressButtonKey(e, pressed, scope);
  });
  window.addEventListener('resize', () => {
    closeMenus(false);
    for (const f of forms.values()) if (!f.props.page) {
      const r = f.el.getBoundingClientRect();
      if (r.right > innerWidth || r.bottom > innerHeight) center(f);
    }
  });

  (async () => {
    inFlight = true;
    try {
      page = 0;
      const answer = await request('/api/start', {});
      if (answer.title) document.title = answer.title;
      if (answer.server) serverRun = answer.server;
      run(answer.ops);
      socketDue = true;
      let more = answer;
      while (more.busy) { more = await request('/api/poll', {}); run(more.ops); }
    } finally {
      inFlight = false;
      openSocketWhenSettled();
      pump();
    }
  })();
})();
