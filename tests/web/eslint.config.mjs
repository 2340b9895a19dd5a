// Holds the page's own scripts (web/page) to the browsers it supports, as .browserslistrc names
// them: no web API that one of them lacks (eslint-plugin-compat), and no syntax newer than they
// all read (ECMAScript 2021). The page's scripts are modules, which the build bundles; the
// service worker is a classic script.
import compat from "eslint-plugin-compat";

const shared = {
    linterOptions: {reportUnusedDisableDirectives: "error"},
    plugins: {compat},
    rules: {"compat/compat": "error", "no-unused-vars": ["error", {args: "none"}], "no-undef": "error"},
};

const browser = ["window", "document", "location", "history", "navigator", "console", "fetch", "URL",
                 "URLSearchParams", "TextDecoder", "TextEncoder", "WebAssembly", "ResizeObserver", "Node",
                 "requestAnimationFrame", "setTimeout", "addEventListener", "atob", "btoa", "performance", "Uint8Array",
                 "Response", "crypto", "caches", "self"];
const globals = (names) => Object.fromEntries(names.map((name) => [name, "readonly"]));

export default [
    {...shared, files: ["**/web/page/scripts/**/*.js"],
     languageOptions: {ecmaVersion: 2021, sourceType: "module", globals: globals(browser)}},
    {...shared, files: ["**/web/page/sw.js"],
     languageOptions: {ecmaVersion: 2021, sourceType: "script", globals: globals(browser)}},
];
