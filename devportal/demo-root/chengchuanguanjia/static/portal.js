// What every portal page shares: program cards with download buttons, the download states the program reports
// (RefreshSoftState and GetSoftState), the installed marks, the tab links, the footer and the usage reports.
(function () {
  'use strict';
  var bridge = window.VzBridge;
  var data = window.VzSoftData;

  // SoftTaskState codes as the program reports them.
  var kNone = 0, kDownloading = 1, kInstalling = 2, kInstalled = 3, kQueued = 4, kFailed = 6;
  var kPollMs = 1000;

  var states = {};     // softid -> {state, progress, speed, installed}
  var polling = {};    // softid -> true while a GetSoftState call is out
  var pollTimer = null;

  function source() { return document.body.getAttribute('data-source') || 'portal'; }
  function sourceNumber() { return Number(document.body.getAttribute('data-source-id') || '1'); }

  function absolute(path) { return window.location.origin + path; }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function stateOf(softid) {
    if (!states[softid]) states[softid] = {state: kNone, progress: 0, speed: '', installed: false, seen: false};
    return states[softid];
  }

  function isActive(state) { return state === kQueued || state === kDownloading || state === kInstalling; }

  // The download task object the program's "DownloadFile" takes.
  function taskFor(soft, useUpdate) {
    var pkg = useUpdate && soft.update ? soft.update : soft;
    return {
      softid: soft.softid,
      downurl: absolute(pkg.package),
      filelogo: absolute(soft.icon),
      filename: pkg.filename,
      softname: soft.name,
      reg: soft.reg.slice(),
      param: soft.param,
      source: source(),
      nSource: sourceNumber()
    };
  }

  function download(softid, useUpdate) {
    var soft = data.byId[softid];
    if (!soft) return;
    if (!bridge.available()) {
      bridge.showAbsentNote();
      return;
    }
    var entry = stateOf(softid);
    if (isActive(entry.state)) return;
    bridge.report('download_click', {softid: softid, page: source(), update: useUpdate ? 1 : 0});
    entry.note = '';
    bridge.call('DownloadFile', taskFor(soft, useUpdate), function (answer, raw, outcome) {
      if (outcome === 'ok' && answer && answer.result === true) {
        apply({softid: softid, state: kQueued, progress: 0, speed: ''});
        startPolling();
      } else if (outcome === 'silent') {
        entry.note = '软件管家没有响应，请稍后再试';
        render(softid);
      } else {
        entry.note = '无法开始下载：该软件可能正在下载中';
        render(softid);
      }
    });
  }

  // A state report from the program: {"softid", "state", "progress"[, "speed", "filePath"]}.
  function apply(report) {
    if (!report || typeof report !== 'object') return false;
    var softid = Number(report.softid);
    if (!data.byId[softid]) return false;
    var entry = stateOf(softid);
    var previous = entry.state;
    entry.state = Number(report.state) || 0;
    entry.progress = Math.max(0, Math.min(100, Number(report.progress) || 0));
    if (typeof report.speed === 'string') entry.speed = report.speed;
    entry.seen = true;
    entry.note = '';
    if (entry.state === kInstalled) entry.installed = true;
    if (entry.state === kNone && previous === kInstalling) entry.note = '安装没有完成，请重新安装';
    if (entry.state === kNone && (previous === kDownloading || previous === kQueued)) entry.note = '下载已取消';
    render(softid);
    return true;
  }

  function labelFor(entry) {
    switch (entry.state) {
      case kQueued: return {status: '等待下载…', button: '等待中', busy: true};
      case kDownloading: return {status: '正在下载 ' + entry.progress + '%' + (entry.speed ? '  ' + entry.speed : ''),
                                 button: entry.progress + '%', busy: true};
      case kInstalling: return {status: '下载完成，正在安装…', button: '安装中', busy: true};
      case kInstalled: return {status: '安装完成', button: '已安装', busy: false};
      case kFailed: return {status: '下载失败，请检查网络后重试', button: '重试', busy: false};
      default:
        if (entry.installed) return {status: '已安装', button: '重新安装', busy: false};
        return {status: '', button: '下载', busy: false};
    }
  }

  function render(softid) {
    var entry = stateOf(softid);
    var label = labelFor(entry);
    var nodes = document.querySelectorAll('[data-softid="' + softid + '"]');
    for (var i = 0; i < nodes.length; ++i) {
      var node = nodes[i];
      var button = node.querySelector('.btn-download');
      var status = node.querySelector('.status');
      var bar = node.querySelector('.progress .bar');
      node.classList.toggle('busy', label.busy);
      node.classList.toggle('installed', entry.state === kInstalled || (entry.state === kNone && entry.installed));
      node.classList.toggle('failed', entry.state === kFailed);
      if (button && !button.hasAttribute('data-fixed-label')) button.textContent = label.button;
      if (button) button.disabled = label.busy;
      if (status) status.textContent = entry.note || label.status;
      if (bar) bar.style.width = (entry.state === kDownloading ? entry.progress : entry.state === kInstalling ||
                                  entry.state === kInstalled ? 100 : 0) + '%';
    }
  }

  function pollOnce() {
    var any = false;
    for (var key in states) {
      if (!Object.prototype.hasOwnProperty.call(states, key)) continue;
      var softid = Number(key);
      if (!isActive(states[key].state)) continue;
      any = true;
      if (polling[softid]) continue;
      polling[softid] = true;
      askState(softid, function (id) { polling[id] = false; });
    }
    if (!any) stopPolling();
  }

  // The program keeps quiet about a program it has no task for, so a missing answer is normal here.
  function askState(softid, after) {
    bridge.call('GetSoftState', {softid: softid}, function (answer, raw, outcome) {
      if (outcome === 'ok' && answer) apply(answer);
      if (after) after(softid);
    }, {waitMs: 3000});
  }

  function startPolling() {
    if (pollTimer === null) pollTimer = setInterval(pollOnce, kPollMs);
  }
  function stopPolling() {
    if (pollTimer !== null) clearInterval(pollTimer);
    pollTimer = null;
  }

  function cardFor(soft, options) {
    options = options || {};
    var card = el('div', 'card');
    card.setAttribute('data-softid', String(soft.softid));
    var link = el('a', 'card-head');
    link.href = soft.page;
    var logo = el('img', 'logo');
    logo.src = soft.logo;
    logo.alt = soft.name;
    link.appendChild(logo);
    var title = el('div', 'title');
    title.appendChild(el('h3', '', soft.name));
    title.appendChild(el('span', 'meta', soft.version + ' · ' + soft.size));
    link.appendChild(title);
    card.appendChild(link);
    card.appendChild(el('p', 'comment', soft.comment));
    var progress = el('div', 'progress');
    progress.appendChild(el('div', 'bar'));
    card.appendChild(progress);
    var foot = el('div', 'card-foot');
    foot.appendChild(el('span', 'status', ''));
    var button = el('button', 'btn-download', '下载');
    button.type = 'button';
    button.addEventListener('click', function () { download(soft.softid, false); });
    foot.appendChild(button);
    card.appendChild(foot);
    if (options.pick) {
      var pick = el('input', 'pick');
      pick.type = 'checkbox';
      pick.checked = true;
      pick.title = '加入一键安装';
      card.insertBefore(pick, card.firstChild);
    }
    return card;
  }

  // Fills every <div class="cards" data-tag="…"> with the programs of that tag ("all": every program), leaving
  // out the one its data-except names; with data-match, only the programs that match that search text.
  function fillCards() {
    var boxes = document.querySelectorAll('.cards[data-tag]');
    for (var i = 0; i < boxes.length; ++i) {
      var tag = boxes[i].getAttribute('data-tag');
      var pick = boxes[i].hasAttribute('data-pick');
      var except = Number(boxes[i].getAttribute('data-except') || '0');
      var match = boxes[i].getAttribute('data-match');
      for (var j = 0; j < data.list.length; ++j) {
        var soft = data.list[j];
        if (soft.softid === except) continue;
        if (match !== null && !data.matches(soft, match)) continue;
        if (tag === 'all' || soft.tags.indexOf(tag) >= 0) boxes[i].appendChild(cardFor(soft, {pick: pick}));
      }
    }
  }

  function shownIds() {
    var seen = {}, ids = [];
    var nodes = document.querySelectorAll('[data-softid]');
    for (var i = 0; i < nodes.length; ++i) {
      var id = Number(nodes[i].getAttribute('data-softid'));
      if (data.byId[id] && !seen[id]) {
        seen[id] = true;
        ids.push(id);
      }
    }
    return ids;
  }

  // Marks the programs shown that are installed already.
  function checkInstalled(ids) {
    if (ids.length === 0) return;
    var query = {newData: ids.map(function (id) { return {name: data.byId[id].checkName}; })};
    bridge.call('checksoftinstall', query, function (answer, raw, outcome) {
      if (outcome !== 'ok' || !answer || !Array.isArray(answer.newData)) return;
      for (var i = 0; i < ids.length && i < answer.newData.length; ++i) {
        var item = answer.newData[i];
        if (!item || item.name !== data.byId[ids[i]].checkName) continue;
        stateOf(ids[i]).installed = Number(item.installed) === 1;
        render(ids[i]);
      }
    });
  }

  // Links that switch the program's tab: <a data-tab="1">; in a plain browser they go to the page itself.
  function wireTabLinks() {
    var links = document.querySelectorAll('[data-tab]');
    for (var i = 0; i < links.length; ++i) {
      links[i].addEventListener('click', function (event) {
        if (!bridge.available()) return;
        event.preventDefault();
        var id = Number(this.getAttribute('data-tab'));
        bridge.call('selecttab', {id: id, url: this.getAttribute('data-tab-url') || ''}, function () {});
      });
    }
    // Links the program opens in the user's own browser: <a data-open>.
    var outside = document.querySelectorAll('a[data-open]');
    for (var j = 0; j < outside.length; ++j) {
      outside[j].addEventListener('click', function (event) {
        if (!bridge.available()) return;
        event.preventDefault();
        bridge.call('openurl', {url: this.href}, function () {});
      });
    }
  }

  function footer() {
    var foot = document.querySelector('footer.site-foot');
    if (!foot) return;
    var feedback = foot.querySelector('.feedback');
    if (feedback) {
      feedback.addEventListener('click', function (event) {
        event.preventDefault();
        if (!bridge.available()) {
          bridge.showAbsentNote();
          return;
        }
        var type = Number(this.getAttribute('data-type') || '0');
        var problem = Number(this.getAttribute('data-problem') || '0');
        bridge.call('feedbacktype', {type: type, problemtype: problem}, function () {});
      });
    }
    var version = foot.querySelector('.interface');
    bridge.call('GetInterfaceVer', {}, function (answer, raw, outcome) {
      if (!version) return;
      if (outcome === 'ok' && answer && typeof answer.ver === 'number') version.textContent = '接口版本 ' + answer.ver;
      else if (outcome === 'absent') version.textContent = '未连接软件管家';
      else version.textContent = '软件管家未响应';
    });
  }

  function toast(text) {
    // The program shows the text itself; without it the page shows it.
    bridge.call('ShowMessageBox', text, function (answer, raw, outcome) {
      if (outcome === 'ok') return;
      var box = document.getElementById('page-toast');
      if (!box) {
        box = el('div', 'page-toast');
        box.id = 'page-toast';
        document.body.appendChild(box);
      }
      box.textContent = text;
      box.classList.add('shown');
      setTimeout(function () { box.classList.remove('shown'); }, 3000);
    }, {waitMs: 3000});
  }

  function swiper(shots, index) {
    var images = JSON.stringify({src: shots.map(absolute)});
    return bridge.call('swiper', {images: images, index: index}, null, {oneWay: true});
  }

  // The program calls this with its progress text (the JSON the download task writes).
  window.RefreshSoftState = function (text) {
    var report = bridge.parse(typeof text === 'string' ? text : '');
    if (!apply(report)) return false;
    if (isActive(stateOf(Number(report.softid)).state)) startPolling();
    return true;
  };

  function start() {
    fillCards();
    bridge.showAbsentNote();
    wireTabLinks();
    footer();
    var ids = shownIds();
    for (var i = 0; i < ids.length; ++i) render(ids[i]);
    if (!bridge.available()) return;
    checkInstalled(ids);
    for (var j = 0; j < ids.length; ++j) askState(ids[j], null);
    bridge.report('page_view', {page: source()});
  }

  window.VzPortal = {
    download: download,
    apply: apply,
    render: render,
    stateOf: stateOf,
    cardFor: cardFor,
    toast: toast,
    swiper: swiper,
    absolute: absolute,
    el: el,
    isActive: isActive,
    startPolling: startPolling
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
