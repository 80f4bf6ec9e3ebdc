// Every outcome goes back to the program through the bridge itself, as {tag, value} to the function "record".
function report(tag, value) {
  window.external.CallRequest({fnName: 'record', params: JSON.stringify({tag: tag, value: value})});
}
function viaExternal(tag, fn, params) {
  var returned = window.external.CallRequest({
    fnName: fn, params: params,
    onSuccess: function (text) { report(tag, {ok: text, type: typeof text, args: arguments.length}); },
    onFailure: function (code, text) { report(tag, {fail: text, code: code}); }
  });
  return returned;
}
function viaCall(tag, fn, arg) {
  NimCefWebInstance.call(fn, arg, function () {
    report(tag, {ok: arguments[0], type: typeof arguments[0], args: arguments.length});
  });
}
function attempt(tag, thunk) {
  var returned, threw = false;
  try { returned = thunk(); } catch (e) { threw = String(e); }
  report(tag, {ret: typeof returned, threw: threw});
}
// Frames of other origins tell the page what they saw.
window.addEventListener('message', function (event) { report('frame', event.data); });
function addFrame(url) {
  var frame = document.createElement('iframe');
  frame.src = url;
  document.body.appendChild(frame);
}
