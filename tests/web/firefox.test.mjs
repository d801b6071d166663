import { hostingTests } from "./hosting_tests.mjs";
import { pageTests } from "./page_tests.mjs";

pageTests("firefox");
hostingTests("firefox");
