// Holds the page's stylesheet (web/style.css) to the browsers it supports, as .browserslistrc
// names them: no CSS feature that one of them lacks, by the compatibility data of doiuse.
export default {
    plugins: ["stylelint-no-unsupported-browser-features"],
    rules: {
        "plugin/no-unsupported-browser-features": [true, {severity: "error"}],
    },
};
