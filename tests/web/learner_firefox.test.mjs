// The learner scenarios (learner.mjs) and publishing a release (publishing.mjs) in firefox.
import {learner_suite} from "./learner.mjs";
import {publishing_suite} from "./publishing.mjs";

learner_suite("firefox");
publishing_suite("firefox");
