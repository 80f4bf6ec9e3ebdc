// The portal's side of the program's page bridge. Every call goes through window.external.CallRequest with its
// parameters as text; the answer comes back as text. Pages keep working without the program (a plain browser, or
// a copy of the page the program does not trust): the calls then report "absent" and the page shows a note.
(function () {
  'use strict';
  var errors = [];
  // Script faults are kept for whoever inspects the page; the page goes on.
  window.addEventListener('error', function (event) {
    errors.push(String(event.message || event.type) + ' @' + (event.filename || '') + ':' + (event.lineno || 0));
  });

  var kNoAnswerMs = 8000;

  function available() {
    return !!(window.external && typeof window.external.CallRequest === 'function');
  }

  function parse(text) {
    if (typeof text !== 'string' || text === '') return null;
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  // call(name, params, done[, options]): params is an object (sent as its JSON text) or a text sent as it is.
  // done(answer, text, outcome) runs once: outcome "ok" with the parsed answer (null when not JSON) and the text,
  // "absent" without the program, "refused" when the program does not serve the call, "silent" when no answer came
  // in time. Without done, or with options.oneWay, nothing waits for an answer.
  function call(name, params, done, options) {
    options = options || {};
    var text = typeof params === 'string' ? params : JSON.stringify(params === undefined ? {} : params);
    var settled = false;
    var timer = null;
    function finish(answer, raw, outcome) {
      if (settled) return;
      settled = true;
      if (timer !== null) clearTimeout(timer);
      if (done) {
        try { done(answer, raw, outcome); } catch (e) { errors.push(name + ': ' + e); }
      }
    }
    if (!available()) {
      finish(null, '', 'absent');
      return false;
    }
    var request = {fnName: name, params: text};
    if (done && !options.oneWay) {
      request.onSuccess = function (raw) { finish(parse(raw), raw, 'ok'); };
      request.onFailure = function (code, raw) { finish(null, raw, 'refused'); };
      var wait = options.waitMs === undefined ? kNoAnswerMs : options.waitMs;
      if (wait > 0) timer = setTimeout(function () { finish(null, '', 'silent'); }, wait);
    }
    try {
      window.external.CallRequest(request);
    } catch (e) {
      finish(null, String(e), 'refused');
      return false;
    }
    if (options.oneWay) finish(null, '', 'sent');
    return true;
  }

  function showAbsentNote() {
    if (available() || document.getElementById('vz-bridge-note')) return;
    var note = document.createElement('div');
    note.id = 'vz-bridge-note';
    note.className = 'bridge-note';
    note.textContent = '当前页面没有在澄川软件管家中打开：下载、安装、升级等功能需要在澄川软件管家里使用。';
    document.body.insertBefore(note, document.body.firstChild);
  }

  // Usage reports: "name" says what happened, "data" the details as key=value pairs.
  function report(name, fields) {
    var parts = [];
    for (var key in fields) {
      if (Object.prototype.hasOwnProperty.call(fields, key)) parts.push(key + '=' + fields[key]);
    }
    return call('report', {name: name, data: parts.join('&')}, function () {});
  }

  window.VzBridge = {
    available: available,
    call: call,
    report: report,
    showAbsentNote: showAbsentNote,
    parse: parse,
    errors: errors
  };
})();
