package org.springframework.format.annotation;

public @interface DateTimeFormat { String pattern() default ""; }
