// The learner scenarios (learner.mjs) in chromium.
import {learner_suite} from "./learner.mjs";

learner_suite("chromium");
