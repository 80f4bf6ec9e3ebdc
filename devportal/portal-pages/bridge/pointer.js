// What the pointer did in this document: presses seen and drags begun (and whether the page let them go on).
var pointer = {presses: 0, drags: 0, dragsAllowed: 0};
addEventListener('mousedown', function () { pointer.presses++; }, true);
addEventListener('dragstart', function (e) { pointer.drags++; if (!e.defaultPrevented) pointer.dragsAllowed++; });
