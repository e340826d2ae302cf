(function () {
  var appearanceOf = { light: "light", graphite: "dark", slate: "dark" };
  var presetOfOlder = { dark: "graphite", light: "light", system: "system" };
  function known(table, key) {
    return typeof key === "string" && Object.prototype.hasOwnProperty.call(table, key) &&
      typeof table[key] === "string";
  }
  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  var current = stored("vantorel.theme.v2");
  var older = stored("vantorel.theme.v1");
  var preference = current === "system" || known(appearanceOf, current) ? current
    : known(presetOfOlder, older) ? presetOfOlder[older] : "system";
  var preset = preference;
  if (preference === "system") {
    var light = false;
    try { light = window.matchMedia("(prefers-color-scheme: light)").matches; } catch (e) {}
    preset = light ? "light" : "graphite";
  }
  var appearance = appearanceOf[preset];
  var root = document.documentElement;
  root.setAttribute("data-theme", appearance);
  root.setAttribute("data-preset", preset);
  root.dataset.themePreference = preference;
  root.style.colorScheme = appearance;
})();
