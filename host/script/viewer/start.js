// The page's own run object, when it has one (the report); a live page calls FleetViewer.update.
(function () {
  var data = document.getElementById('run-data');
  var text = data ? data.textContent.trim() : '';
  var run = text ? JSON.parse(text) : {};
  if (run && run.version) init(run, window.FleetViewerOptions || {});
  else if (window.FleetViewerOptions) V.options = Object.assign(V.options, window.FleetViewerOptions);
})();
