// The learner scenarios (learner.mjs) in firefox.
import {learner_suite} from "./learner.mjs";

learner_suite("firefox");
