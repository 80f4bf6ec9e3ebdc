// What the tests drive in a portal page of the main window.
//   call(tag, name, params)   calls the program's page function `name` with the parameter text `params`
//                             and reports {ok: answer} or {fail: answer} under `tag`
//   RefreshSoftState(text)    the page function the program calls; reports each text under "refresh"
// Reports go to the test through its own function "record" ({tag, value}).
(function () {
  function send(message) {
    window.external.CallRequest({fnName: 'record', params: JSON.stringify(message)});
  }
  window.report = function (tag, value) { send({tag: tag, value: value}); };
  window.call = function (tag, name, params) {
    window.external.CallRequest({
      fnName: name,
      params: params,
      onSuccess: function (answer) { window.report(tag, {ok: answer}); },
      onFailure: function (code, answer) { window.report(tag, {fail: answer, code: code}); }
    });
  };
  window.refreshCount = 0;
  window.RefreshSoftState = function (text) {
    window.refreshCount += 1;
    window.report('refresh', text);
  };
  window.addEventListener('load', function () { window.report('loaded', location.href); });
})();
