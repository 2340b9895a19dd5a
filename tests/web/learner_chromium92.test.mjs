// The learner scenarios (learner.mjs) in chromium-92.
import {learner_suite} from "./learner.mjs";

learner_suite("chromium-92");
