import { kitTests } from "./kit_tests.mjs";

kitTests("firefox");
