// The learner scenarios (learner.mjs) and publishing a release (publishing.mjs) in chromium.
import {learner_suite} from "./learner.mjs";
import {publishing_suite} from "./publishing.mjs";

learner_suite("chromium");
publishing_suite("chromium");
