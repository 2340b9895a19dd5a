// The learner scenarios (learner.mjs) in webkit.
import {learner_suite} from "./learner.mjs";

learner_suite("webkit");
