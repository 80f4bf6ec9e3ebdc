// The essentials: one button installs every ticked program.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  document.getElementById('install-picked').addEventListener('click', function () {
    var cards = document.querySelectorAll('.cards .card');
    for (var i = 0; i < cards.length; ++i) {
      var pick = cards[i].querySelector('.pick');
      if (pick && pick.checked) window.VzPortal.download(Number(cards[i].getAttribute('data-softid')), false);
    }
  });
});
