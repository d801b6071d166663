import { pageTests } from "./page_tests.mjs";

pageTests("firefox");
