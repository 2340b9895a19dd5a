// Holds the page's own scripts (web/*.js) to the browsers it supports, as .browserslistrc names
// them: no web API that one of them lacks (eslint-plugin-compat), and no syntax newer than they
// all read (ECMAScript 2021).
import compat from "eslint-plugin-compat";

export default [
    {
        files: ["**/*.js"],
        languageOptions: {ecmaVersion: 2021, sourceType: "script"},
        linterOptions: {reportUnusedDisableDirectives: "error"},
        plugins: {compat},
        // Each script's top-level name is used by the scripts after it.
        rules: {"compat/compat": "error", "no-unused-vars": ["error", {args: "none"}]},
    },
];
