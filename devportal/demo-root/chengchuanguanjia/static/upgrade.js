// The upgrade page: the program's update list and ignore list, upgrades, ignoring and un-ignoring.
// "?autoupdate=1" (the program's "update" command) starts every upgrade the page can offer at once.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var bridge = window.VzBridge;
  var portal = window.VzPortal;
  var data = window.VzSoftData;
  var el = portal.el;
  var autoUpdate = /(^|[?&])autoupdate=1(&|$)/.test(window.location.search);
  var updates = [];

  function message(box, text) {
    box.textContent = '';
    box.appendChild(el('div', 'empty', text));
  }

  function unansweredText(outcome, what) {
    if (outcome === 'absent') return '请在澄川软件管家中打开本页，查看' + what + '。';
    if (outcome === 'silent') return '软件管家没有响应，请稍后刷新本页。';
    return '暂时无法读取' + what + '。';
  }

  function logoFor(softid, fallback) {
    var soft = data.byId[softid];
    var img = el('img', 'logo');
    img.alt = '';
    img.src = soft ? soft.logo : (typeof fallback === 'string' && /^https?:\/\//.test(fallback) ? fallback
                                                                                           : '/icons/' + softid + '.png');
    return img;
  }

  function canUpgrade(item) {
    var soft = data.byId[item.softid];
    return !!(soft && soft.update && soft.update.version === item.version);
  }

  function showUpdates(list) {
    var box = document.getElementById('update-list');
    updates = list;
    document.getElementById('update-count').textContent = list.length ? '共 ' + list.length + ' 款' : '';
    document.getElementById('upgrade-all').disabled = !list.some(canUpgrade);
    if (list.length === 0) {
      message(box, '您的软件都是最新版本。');
      return;
    }
    var table = el('table', 'upgrade-table');
    var head = el('tr');
    ['软件', '当前版本', '最新版本', '状态', ''].forEach(function (text) { head.appendChild(el('th', '', text)); });
    table.appendChild(head);
    list.forEach(function (item) {
      var row = el('tr');
      row.setAttribute('data-softid', String(item.softid));
      var name = el('td');
      name.appendChild(logoFor(item.softid, item.logo));
      name.appendChild(document.createTextNode(item.name || item.displayName || ''));
      row.appendChild(name);
      row.appendChild(el('td', '', item.displayVersion || ''));
      row.appendChild(el('td', '', item.version || ''));
      var status = el('td');
      status.appendChild(el('span', 'status', ''));
      var progress = el('div', 'progress');
      progress.appendChild(el('div', 'bar'));
      status.appendChild(progress);
      row.appendChild(status);
      var actions = el('td', 'actions');
      var upgrade = el('button', 'btn-download', '升级');
      upgrade.type = 'button';
      upgrade.setAttribute('data-fixed-label', '');
      if (canUpgrade(item)) {
        upgrade.addEventListener('click', function () { portal.download(item.softid, true); });
      } else {
        upgrade.disabled = true;
        upgrade.title = '门户暂未提供该版本的安装包';
      }
      actions.appendChild(upgrade);
      var ignore = el('button', 'light btn-ignore', '忽略');
      ignore.type = 'button';
      ignore.addEventListener('click', function () { setIgnore(item); });
      actions.appendChild(ignore);
      row.appendChild(actions);
      table.appendChild(row);
    });
    box.textContent = '';
    box.appendChild(table);
    list.forEach(function (item) { if (data.byId[item.softid]) portal.render(item.softid); });
  }

  function showIgnored(list) {
    var box = document.getElementById('ignore-list');
    if (list.length === 0) {
      message(box, '没有忽略的升级。');
      return;
    }
    var table = el('table', 'upgrade-table');
    list.forEach(function (item) {
      var softid = Number(item.softid);
      var soft = data.byId[softid];
      var row = el('tr');
      row.setAttribute('data-ignored', String(item.softid));
      var name = el('td');
      name.appendChild(logoFor(softid));
      name.appendChild(document.createTextNode(soft ? soft.name : '软件 ' + item.softid));
      row.appendChild(name);
      row.appendChild(el('td', '', Number(item.allver) === 1 ? '忽略所有版本' : '忽略版本 ' + (item.version || '')));
      var actions = el('td', 'actions');
      var undo = el('button', 'light btn-unignore', '取消忽略');
      undo.type = 'button';
      undo.addEventListener('click', function () { removeIgnore(item); });
      actions.appendChild(undo);
      row.appendChild(actions);
      table.appendChild(row);
    });
    box.textContent = '';
    box.appendChild(table);
  }

  function ignoreEntry(item) {
    return {softList: [{softid: String(item.softid), version: String(item.version || ''),
                        allver: Number(item.allver) === 1 ? 1 : 0}]};
  }

  function setIgnore(item) {
    var name = item.name || item.displayName || '';
    bridge.call('SetIgnoreSoft', ignoreEntry({softid: item.softid, version: item.version, allver: 0}),
                function (answer, raw, outcome) {
      if (outcome === 'ok' && answer && answer.result === true) portal.toast('已忽略 ' + name + ' ' + item.version);
      else portal.toast('未能忽略 ' + name + '，请稍后再试');
      loadLists();
    });
  }

  function removeIgnore(item) {
    bridge.call('DeleteIgnoreSoft', ignoreEntry(item), function () { loadLists(); });
  }

  function loadLists() {
    bridge.call('getupdatelist', {}, function (answer, raw, outcome) {
      if (outcome !== 'ok') {
        message(document.getElementById('update-list'), unansweredText(outcome, '可升级的软件'));
        return;
      }
      // An empty text means nothing to offer.
      var list = answer && Array.isArray(answer.softList) ? answer.softList.filter(function (item) {
        return item && typeof item === 'object';
      }) : [];
      showUpdates(list);
      if (autoUpdate) {
        autoUpdate = false;
        startAll();
      }
    });
    bridge.call('GetIgnoreSoft', {}, function (answer, raw, outcome) {
      if (outcome !== 'ok') {
        message(document.getElementById('ignore-list'), unansweredText(outcome, '忽略列表'));
        return;
      }
      showIgnored(answer && Array.isArray(answer.softList) ? answer.softList.filter(function (item) {
        return item && typeof item === 'object';
      }) : []);
    });
  }

  function startAll() {
    updates.forEach(function (item) { if (canUpgrade(item)) portal.download(item.softid, true); });
  }

  document.getElementById('upgrade-all').addEventListener('click', startAll);
  document.querySelector('.upgrade-feedback').addEventListener('click', function (event) {
    event.preventDefault();
    if (!bridge.call('feedbacktype', {type: 0, problemtype: 3}, function () {})) bridge.showAbsentNote();
  });
  loadLists();
});
