// The learner scenarios (learner.mjs) and publishing a release (publishing.mjs) in chromium-92.
import {learner_suite} from "./learner.mjs";
import {publishing_suite} from "./publishing.mjs";

learner_suite("chromium-92");
publishing_suite("chromium-92");
