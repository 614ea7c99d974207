// The web edition's host: what a phone's host does for the game, done by the page. The game
// reaches it through its JNI seam (the engine's script VM): each class below is a host class,
// its functions the static methods the game calls. Panels (ads, questions, the share sheet where
// the browser has none) are drawn by the game over its frame, as on the desktop; web views are
// frames laid over the canvas.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const log = [];
  window.zindrelLog = log;
  // Per frame: the wasm step, and the part of it that drew the frame.
  const stats = { started: performance.now(), firstFrameMs: null, frames: 0, steps: [], draws: [], calls: [] };
  window.zindrelStats = stats;

  function line(text) {
    log.push(text);
    console.log(text);
  }

  // --- the texts of the host, in the game's four languages ------------------------------------
  const TEXTS = {
    en: {
      adTitle: 'zindrel',
      adText: '100 targets, one column, one clock. How fast are you? The maker\'s reflex game, free on your phone.',
      close: 'Close', share: 'Share', done: 'Done',
      quitTitle: 'Quit zindrel?', quitText: 'Thanks for playing. Your best time is kept for your next visit.',
      yes: 'Yes', no: 'No',
      consentTitle: 'Ads that suit you',
      consentText: 'May we use data about how you use this game to show you ads that suit you? Ads keep the game free.',
      consentYes: 'Yes, personalise my ads', consentNo: 'No, ads that are not personalised',
      banner: 'More reflex games from the maker', ended: 'Thanks for playing. Reload the page to play again.',
      loading: 'Loading…',
    },
    ja: {
      adTitle: 'zindrel',
      adText: '100の的、1本の列、1つの時計。あなたの速さは？作者の反射神経ゲーム、スマートフォンで無料。',
      close: '閉じる', share: 'シェア', done: '完了',
      quitTitle: 'zindrelを終了しますか？', quitText: 'プレイありがとうございました。ベストタイムは次回まで保存されます。',
      yes: 'はい', no: 'いいえ',
      consentTitle: 'あなたに合った広告',
      consentText: 'このゲームの利用状況をもとに、あなたに合った広告を表示してもよろしいですか？広告のおかげでゲームは無料です。',
      consentYes: 'はい、広告をパーソナライズする', consentNo: 'いいえ、パーソナライズしない広告',
      banner: '作者の反射神経ゲームをもっと', ended: 'プレイありがとうございました。もう一度遊ぶにはページを再読み込みしてください。',
      loading: '読み込み中…',
    },
    zh_cn: {
      adTitle: 'zindrel',
      adText: '100个靶子，一列，一个时钟。你有多快？作者的反应游戏，手机免费玩。',
      close: '关闭', share: '分享', done: '完成',
      quitTitle: '退出 zindrel？', quitText: '感谢游玩。你的最佳时间会保留到下次。',
      yes: '是', no: '否',
      consentTitle: '适合你的广告',
      consentText: '我们可以根据你使用本游戏的情况向你展示适合你的广告吗？广告让游戏保持免费。',
      consentYes: '是，个性化我的广告', consentNo: '否，非个性化广告',
      banner: '作者的更多反应游戏', ended: '感谢游玩。重新加载页面即可再玩。',
      loading: '加载中…',
    },
    zh_tw: {
      adTitle: 'zindrel',
      adText: '100個靶子，一列，一個時鐘。你有多快？作者的反應遊戲，手機免費玩。',
      close: '關閉', share: '分享', done: '完成',
      quitTitle: '退出 zindrel？', quitText: '感謝遊玩。你的最佳時間會保留到下次。',
      yes: '是', no: '否',
      consentTitle: '適合你的廣告',
      consentText: '我們可以根據你使用本遊戲的情況向你展示適合你的廣告嗎？廣告讓遊戲保持免費。',
      consentYes: '是，個人化我的廣告', consentNo: '否，非個人化廣告',
      banner: '作者的更多反應遊戲', ended: '感謝遊玩。重新載入頁面即可再玩。',
      loading: '載入中…',
    },
  };
  function languageOf(tag) {
    tag = (tag || '').toLowerCase().replace('-', '_');
    if (tag.startsWith('ja')) return 'ja';
    if (tag === 'zh_tw' || tag === 'zh_hk' || tag.startsWith('zh_hant')) return 'zh_tw';
    if (tag.startsWith('zh')) return 'zh_cn';
    return 'en';
  }
  const T = TEXTS[languageOf(params.get('lang') || navigator.language)];

  const status = document.getElementById('status');
  function setStatus(text) {
    status.textContent = text || '';
    status.style.display = text ? 'flex' : 'none';
  }
  setStatus(T.loading);

  // --- storage: the device identifier and the consent stay in the browser ---------------------
  function stored(key) {
    try { return localStorage.getItem('zindrel.' + key); } catch (e) { return null; }
  }
  function store(key, value) {
    try { localStorage.setItem('zindrel.' + key, value); return true; } catch (e) { return false; }
  }
  function newUuid() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    const b = new Uint8Array(16);
    crypto.getRandomValues(b);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' + h.slice(16, 20) + '-' + h.slice(20);
  }

  const HOST = 'org/zindrel/app/ZindrelActivity';
  const HELPER = 'org/zindrel/engine/ZenHelper';

  // Calls a native the game registered on the helper class; its answer, or throws.
  function native(name, args) {
    const enc = (s) => {
      const n = Module.lengthBytesUTF8(s) + 1;
      const p = Module._malloc(n);
      Module.stringToUTF8(s, p, n);
      return p;
    };
    const c = enc(HELPER), m = enc(name), a = enc(JSON.stringify(args));
    const r = Module._zen_script_vm_call_native(c, m, a);
    const answer = JSON.parse(Module.UTF8ToString(r));
    Module._free(c); Module._free(m); Module._free(a); Module._free(r);
    if (answer.e !== undefined) throw new Error(answer.e);
    return answer.r;
  }

  // --- panels, the maker's house-ad card, the simulated ads -------------------------------------
  const answers = new Map();
  function showPanel(style, title, message, buttons, delayMillis, enterChoice, backChoice, onAnswer) {
    let id = 0;
    try {
      id = native('nativeShowPanel', [style, title, message, buttons, delayMillis, enterChoice, backChoice]);
    } catch (e) {
      line('host: no panels: ' + e.message);
      return false;
    }
    if (id <= 0) return false;
    answers.set(id, onAnswer);
    return true;
  }

  // An ad: loads in a moment, shows the house-ad card, can be closed once it has run its time.
  function simulatedAd(name, runMillis) {
    const ad = { loaded: false, loading: false, closed: false, rewarded: false };
    return {
      load() {
        if (ad.loaded || ad.loading) return;
        ad.loading = true;
        setTimeout(() => { ad.loading = false; ad.loaded = true; line(name + ': loaded'); }, 200);
      },
      isLoaded: () => ad.loaded,
      isLoading: () => ad.loading,
      display() {
        if (!ad.loaded) { line(name + ': not loaded'); ad.closed = true; return; }
        ad.loaded = false;
        ad.closed = false;
        ad.rewarded = false;
        line(name + ': shown');
        const shown = showPanel('ad', T.adTitle, T.adText, [T.close], runMillis, -1, 0, () => {
          ad.closed = true;
          ad.rewarded = true;
          line(name + ': closed');
        });
        if (!shown) { ad.closed = true; ad.rewarded = true; }
      },
      isClose: () => ad.closed,
      isReward: () => ad.rewarded,
    };
  }
  const interstitial = simulatedAd('interstitial', 1500);
  const movieReward = simulatedAd('rewarded video', 3000);

  const CONSENT_UNKNOWN = 0, CONSENT_PERSONALIZED = 1, CONSENT_NON_PERSONALIZED = 2;
  function storeConsent(choice) {
    store('consent', String(choice));
    line(choice === CONSENT_PERSONALIZED ? 'consent: personalised ads allowed' : 'consent: non-personalised ads only');
  }
  function consent() {
    const value = parseInt(stored('consent') || '', 10);
    return value === CONSENT_PERSONALIZED || value === CONSENT_NON_PERSONALIZED ? value : CONSENT_UNKNOWN;
  }

  function openInNewTab(url) {
    if (!/^https?:/i.test(url)) { line('host: not opened: ' + url); return; }
    const w = window.open(url, '_blank', 'noopener');
    line(w ? 'opened: ' + url : 'host: the browser blocked a new tab for ' + url);
  }

  let bannerVisible = false;
  let sessionUuid = null;

  const host = {
    openURL(url) { openInNewTab(url); },
    review() {
      const page = params.get('store');
      if (!page) { line('review: no store page configured'); return; }
      openInNewTab(page);
    },
    share(title, message, extra) {
      const text = [title, message, extra].filter((p) => p !== null && p !== undefined).join('\n');
      line('share: ' + text.replace(/\n/g, ' '));
      if (navigator.share) {
        navigator.share({ title: title || 'zindrel', text: [message, extra].filter(Boolean).join('\n') })
          .catch((e) => line('share: ' + e.name));
        return;
      }
      showPanel('share', T.share, text, [T.done], 0, 0, 0, () => {});
    },
    dravikUUID() {
      const kept = stored('uuid');
      if (kept) return kept;
      if (!sessionUuid) sessionUuid = newUuid();
      if (!store('uuid', sessionUuid)) line('device identifier kept for this session only');
      return sessionUuid;
    },
    firebaseEventContentSelect(type, item) { line('analytics: select_content ' + type + ' ' + item); },
    firebaseEventLevel(level, character) { line('analytics: level_up ' + level + ' ' + character); },
    firebaseEventTutorialBegin() { line('analytics: tutorial_begin'); },
    firebaseEventTutorialComplete() { line('analytics: tutorial_complete'); },
    firebaseEventSpendCurrency(item, currency, value) {
      line('analytics: spend_virtual_currency ' + item + ' ' + currency + ' ' + value);
    },
    bannerLoad() { line('banner: loaded'); },
    bannerSetVisible(visible) {
      const show = visible !== 0;
      if (show === bannerVisible) return;
      bannerVisible = show;
      line(show ? 'banner: shown' : 'banner: hidden');
      try { native('nativeSetBanner', [show, T.banner]); } catch (e) { /* nothing draws it */ }
    },
    interstitialLoad: () => interstitial.load(),
    interstitialIsLoaded: () => interstitial.isLoaded(),
    interstitialIsLoading: () => interstitial.isLoading(),
    interstitialDisplay: () => interstitial.display(),
    interstitialIsClose: () => interstitial.isClose(),
    movieRewardLoad: () => movieReward.load(),
    movieRewardIsLoaded: () => movieReward.isLoaded(),
    movieRewardIsLoading: () => movieReward.isLoading(),
    movieRewardDisplay: () => movieReward.display(),
    movieRewardIsClose: () => movieReward.isClose(),
    movieRewardIsReward: () => movieReward.isReward(),
    exitAdDisplay() {
      const quit = () => { line('exit ad: quitting'); native('nativeRequestQuit', []); };
      const asked = showPanel('dialog', T.quitTitle, T.quitText, [T.yes, T.no], 0, 0, 0, (choice) => {
        if (choice === 0) quit(); else line('exit ad: staying');
      });
      if (asked) line('exit ad: shown'); else { line('exit ad: shown, quitting'); quit(); }
    },
    showConsentForm() {
      const asked = showPanel('dialog', T.consentTitle, T.consentText, [T.consentYes, T.consentNo], 0, -1, -1,
        (choice) => {
          if (choice === 0) storeConsent(CONSENT_PERSONALIZED);
          else if (choice === 1) storeConsent(CONSENT_NON_PERSONALIZED);
          else line('consent: form closed, choice kept');
        });
      if (!asked) storeConsent(consent() === CONSENT_PERSONALIZED ? CONSENT_NON_PERSONALIZED : CONSENT_PERSONALIZED);
    },
    getPersonalizedAds: () => consent(),
    gdprIsEEArea: () => params.get('eea') === '1',
    getDensity: () => window.devicePixelRatio || 1,
  };

  // --- web views: frames over the canvas at the view's rect -------------------------------------
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');
  const views = new Map();
  let nextView = 1;

  function report(name, args) {
    try { native(name, args); } catch (e) { line('webview: ' + e.message); }
  }

  function watchLinks(view, frame) {
    let doc = null;
    try { doc = frame.contentDocument; } catch (e) { doc = null; }
    if (!doc) return; // another origin: its links are its own
    if (!view.scroll) doc.documentElement.style.overflow = 'hidden';
    doc.addEventListener('click', (event) => {
      const a = event.target.closest ? event.target.closest('a[href]') : null;
      if (!a) return;
      event.preventDefault();
      report('nativeWebViewLinkTapped', [view.id, a.href]);
    }, true);
  }

  // A frame is seen only where the game placed it, while it wants it seen, and once a page has
  // come: never as an empty box in the meantime, nor a moment after the game hid it.
  function place(view) {
    const shown = view.visible && view.rectSet && view.loaded;
    view.frame.style.display = shown ? 'block' : 'none';
  }

  const helper = {
    isCutoutEnabled: () => false,
    getSafeInsets: () => null,
    panelAnswered(id, choice) {
      const onAnswer = answers.get(id);
      answers.delete(id);
      if (onAnswer) onAnswer(choice);
    },
    webViewCreate() {
      const id = nextView++;
      const frame = document.createElement('iframe');
      frame.className = 'zen-webview';
      frame.setAttribute('title', 'zindrel');
      frame.style.display = 'none';
      stage.appendChild(frame);
      const view = { id, frame, visible: true, scroll: true, load: 0, rectSet: false, loaded: false };
      frame.addEventListener('load', () => {
        if (!view.pending) return;
        const load = view.pending;
        view.pending = 0;
        view.loaded = true;
        place(view);
        watchLinks(view, frame);
        report('nativeWebViewLoaded', [id, load, true]);
      });
      views.set(id, view);
      return id;
    },
    webViewLoadUrl(id, load, url) {
      const view = views.get(id);
      if (!view) return;
      // A frame tells no failure of its own: a page of this origin is asked for first, and shown
      // if it came. One of another origin cannot be asked for: its frame's load is the answer.
      if (new URL(url, location.href).origin !== location.origin) {
        view.pending = load;
        view.loaded = false;
        place(view);
        view.frame.src = url;
        return;
      }
      fetch(url, { credentials: 'same-origin' }).then((reply) => {
        if (!reply.ok) throw new Error('status ' + reply.status);
        if (views.get(id) !== view) return;
        view.pending = load;
        view.loaded = false;
        place(view);
        view.frame.src = url;
      }).catch((e) => {
        line('webview: ' + url + ' failed: ' + e.message);
        report('nativeWebViewLoaded', [id, load, false]);
      });
    },
    webViewSetVisibility(id, visible) {
      const view = views.get(id);
      if (!view) return;
      view.visible = visible;
      place(view);
    },
    webViewSetScroll(id, enabled) {
      const view = views.get(id);
      if (!view) return;
      view.scroll = enabled;
      view.frame.setAttribute('scrolling', enabled ? 'auto' : 'no');
    },
    // Margins from the frame's edges in frame pixels; the canvas shows the whole frame, so each
    // is a share of its size.
    webViewSetRect(id, left, top, right, bottom) {
      const view = views.get(id);
      if (!view) return;
      const w = canvas.width, h = canvas.height;
      const share = (part, whole) => (100 * Math.max(0, part) / whole) + '%';
      Object.assign(view.frame.style, {
        left: share(left, w), top: share(top, h),
        width: share(w - left - right, w), height: share(h - top - bottom, h),
      });
      view.rectSet = true;
      place(view);
    },
    webViewDestroy(id) {
      const view = views.get(id);
      if (!view) return;
      views.delete(id);
      view.visible = false;
      place(view);
      view.frame.remove();
    },
  };

  // --- the save folder: IndexedDB, flushed after every save ---------------------------------------
  let flushing = false, again = false;
  function flush() {
    if (flushing) { again = true; return; }
    flushing = true;
    Module.FS.syncfs(false, (error) => {
      flushing = false;
      if (error) line('saves: cannot write to IndexedDB: ' + error);
      if (again) { again = false; flush(); } else if (Module.onSavesFlushed) Module.onSavesFlushed();
    });
  }
  window.zindrelSavesFlushing = () => flushing || again;

  window.Module = {
    canvas,
    print: line,
    printErr: line,
    zenClasses: { [HOST]: host, [HELPER]: helper },
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir('/data');
      FS.mount(FS.filesystems.IDBFS, {}, '/data');
      Module.addRunDependency('saves');
      FS.syncfs(true, (error) => {
        if (error) line('saves: cannot read IndexedDB: ' + error);
        Module.removeRunDependency('saves');
      });
      // A save is written to a temporary file and renamed over the old one: the rename is the save.
      const rename = FS.rename, unlink = FS.unlink;
      FS.rename = function (from, to) {
        rename.call(FS, from, to);
        if (String(to).startsWith('/data/')) flush();
      };
      FS.unlink = function (path) {
        unlink.call(FS, path);
        if (String(path).startsWith('/data/') && !String(path).endsWith('.tmp')) flush();
      };
    }],
    onRuntimeInitialized() { setStatus(''); },
    onFrame(step, draw, calls) {
      if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now() - stats.started;
      stats.frames++;
      if (stats.steps.length < 100000) {
        stats.steps.push(step);
        stats.draws.push(draw);
        stats.calls.push(calls);
      }
    },
    onGameEnded() { setStatus(T.ended); },
    onAutoplayFinished() { line('page: the scripted player is done'); window.zindrelAutoplayDone = true; },
  };
  window.addEventListener('pagehide', () => { if (Module.calledRun) flush(); });
})();
