// The learner scenarios (learner.mjs) and publishing a release (publishing.mjs) in webkit.
import {learner_suite} from "./learner.mjs";
import {publishing_suite} from "./publishing.mjs";

learner_suite("webkit");
publishing_suite("webkit");
