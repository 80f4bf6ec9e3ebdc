// The whole catalogue: the filter buttons show one category at a time.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var buttons = document.querySelectorAll('#filters button');
  function choose(filter) {
    for (var i = 0; i < buttons.length; ++i)
      buttons[i].classList.toggle('chosen', buttons[i].getAttribute('data-filter') === filter);
    var cards = document.querySelectorAll('#all-cards .card');
    for (var j = 0; j < cards.length; ++j) {
      var soft = window.VzSoftData.byId[Number(cards[j].getAttribute('data-softid'))];
      cards[j].hidden = filter !== 'all' && soft.tags.indexOf(filter) < 0;
    }
  }
  for (var i = 0; i < buttons.length; ++i) {
    buttons[i].addEventListener('click', function () { choose(this.getAttribute('data-filter')); });
  }
});
